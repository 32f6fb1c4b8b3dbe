#pragma once

// A style for a small drop-down list with an editable text: a narrow drop-down button and a thin
// frame, so that three digits show whole in a box 33 pixels wide. Everything else is drawn by
// the application's style.

#include <QProxyStyle>

namespace ciarlotto_ui {

class CompactComboStyle : public QProxyStyle {
    Q_OBJECT

  public:
    /// One for the whole program, owned by the application.
    static CompactComboStyle* Instance();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;

  private:
    CompactComboStyle() = default;
};

}  // namespace ciarlotto_ui
