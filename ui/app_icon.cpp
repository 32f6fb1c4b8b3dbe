#include "ui/app_icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace ciarlotto_ui {

namespace {

// The 16 colours of the classic VGA palette.
QList<QRgb> SixteenColours() {
    return {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
            0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
            0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
}

}  // namespace

QIcon PencilIcon() {
    QImage canvas(32, 32, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);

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
    p.end();

    const QImage icon = canvas.convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                                               Qt::ThresholdDither | Qt::AvoidDither);
    return QIcon(QPixmap::fromImage(icon));
}

}  // namespace ciarlotto_ui
