/*
 * Gives captions Liberation Sans when the font database has it, else the application's own font,
 * at 7.5 points.
 */
#include "ui/common/window_font.h"

#include <QApplication>
#include <QFontDatabase>

namespace ciarlotto_ui {

QFont WindowFont() {
    const QString face = QStringLiteral("Liberation Sans");
    QFont font = QFontDatabase::hasFamily(face) ? QFont(face) : QApplication::font();
    font.setPointSizeF(7.5);
    return font;
}

}  // namespace ciarlotto_ui
