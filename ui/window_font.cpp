/*
 * Gives the application's own font, set to 8 points.
 */
#include "ui/window_font.h"

#include <QApplication>

namespace ciarlotto_ui {

QFont WindowFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(8);
    return font;
}

}  // namespace ciarlotto_ui
