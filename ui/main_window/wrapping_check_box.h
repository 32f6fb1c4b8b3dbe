#pragma once

// A check box whose caption wraps onto further lines at word ends, as a multi-line caption does
// on Windows. Clicking the caption, Space, the focus frame and the accessible name work as in the
// stock check box, whose text() still reads the caption as given.

#include <QCheckBox>

namespace ciarlotto_ui {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    explicit WrappingCheckBox(const QString& caption, QWidget* parent = nullptr);

    /// Where the wrapped caption is drawn: right of the box, centred on it vertically.
    QRect CaptionRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& point) const override;

  private:
    static constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
};

}  // namespace ciarlotto_ui
