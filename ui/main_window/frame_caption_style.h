#pragma once

// A style for the window's group frames: the caption sits on the frame's top line, which breaks
// around it, as on Windows. The controls inside were placed 16 pixels below a frame's top, where
// such a frame leaves them clear; styles that put the caption above the line (Fusion among them)
// run the line through them. Everything else is drawn by the application's style.

#include <QProxyStyle>

namespace ciarlotto_ui {

class FrameCaptionStyle : public QProxyStyle {
    Q_OBJECT

  public:
    /// One for the whole program, owned by the application.
    static FrameCaptionStyle* Instance();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;

  private:
    FrameCaptionStyle() = default;
};

}  // namespace ciarlotto_ui
