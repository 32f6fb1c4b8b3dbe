#include "ui/main_window/app_icon.h"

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
    // The line being written, a wave along the bottom that ends at the pencil's tip.
    QPainterPath line;
    line.moveTo(2, 27);
    line.cubicTo(6, 22, 9, 31, 12, 26);
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
    p.drawPath(line);

    // The pencil, lying from its tip up to the top right and held inside the frame: along its
    // length the lead, the sharpened wood, the body with its stripe, the ferrule and the eraser.
    p.translate(12, 26);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));  // bare wood
    p.drawPolygon(QPolygonF({QPointF(6, -3), QPointF(6, 3), QPointF(0, 0)}));
    p.setBrush(QColor(0x00, 0x00, 0x00));  // lead
    p.drawPolygon(QPolygonF({QPointF(2, -1), QPointF(2, 1), QPointF(0, 0)}));
    p.setBrush(QColor(0xFF, 0xFF, 0x00));  // body
    p.drawRect(QRectF(6, -3, 11, 6));
    p.setBrush(QColor(0x80, 0x80, 0x00));  // stripe
    p.drawRect(QRectF(6, 1, 11, 2));
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));  // ferrule
    p.drawRect(QRectF(17, -3, 3, 6));
    p.setBrush(QColor(0xFF, 0x00, 0xFF));  // eraser
    p.drawRect(QRectF(20, -3, 3, 6));
    // An outline, so that the white wood shows on a light ground too.
    p.setPen(QPen(QColor(0x00, 0x00, 0x00), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(
        QPolygonF({QPointF(0, 0), QPointF(6, -3), QPointF(23, -3), QPointF(23, 3), QPointF(6, 3)}));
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
