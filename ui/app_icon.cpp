#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace ciarlotto_ui {

namespace {

constexpr int kIconSize = 32;

// The 16 colours of the classic VGA palette, then the transparent ground.
QList<QRgb> SixteenColoursAndGround() {
    return {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
            0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
            0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0x00000000};
}

// The drawing, in the 32 by 32 units of the icon; only colours of the palette above.
void DrawPencil(QPainter& p) {
    // The line being written, a wave along the bottom.
    QPainterPath line;
    line.moveTo(2, 27);
    line.cubicTo(7, 22, 10, 31, 15, 26);
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
    p.drawPath(line);

    // The pencil, from its tip at the end of the line up to the top right.
    p.translate(16, 25);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0x00));  // body
    p.drawRect(6, -3, 16, 6);
    p.setBrush(QColor(0x80, 0x80, 0x00));  // stripe
    p.drawRect(6, 1, 16, 2);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));  // ferrule
    p.drawRect(22, -3, 3, 6);
    p.setBrush(QColor(0xFF, 0x00, 0xFF));  // eraser
    p.drawRect(25, -3, 4, 6);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));  // bare wood
    p.drawPolygon(QPolygon({QPoint(6, -3), QPoint(6, 3), QPoint(0, 0)}));
    p.setBrush(QColor(0x00, 0x00, 0x00));  // lead
    p.drawPolygon(QPolygon({QPoint(2, -1), QPoint(2, 1), QPoint(0, 0)}));
}

QImage Drawn(int size, bool smooth) {
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.scale(double(size) / kIconSize, double(size) / kIconSize);
    DrawPencil(p);
    return canvas;
}

}  // namespace

QImage PencilImage() {
    // Drawn without smoothing, every pixel is either ground or one of the palette's colours, so
    // the conversion only indexes them.
    return Drawn(kIconSize, false)
        .convertToFormat(QImage::Format_Indexed8, SixteenColoursAndGround(),
                         Qt::ThresholdDither | Qt::AvoidDither);
}

QImage PencilDrawing(int size) {
    return Drawn(size, true);
}

QIcon PencilIcon() {
    return QIcon(QPixmap::fromImage(PencilImage()));
}

}  // namespace ciarlotto_ui
