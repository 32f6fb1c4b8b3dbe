/*
 * Narrows the arrow and widens the text area of a combo box by overriding only their rectangles;
 * other parts and controls keep the base style's geometry. One shared instance is created on first
 * use.
 */
#include "ui/main_window/compact_combo_style.h"

#include <QApplication>
#include <QPointer>
#include <QStyleOptionComplex>

namespace ciarlotto_ui {

namespace {

constexpr int kFrame = 1;
constexpr int kButton = 9;

}  // namespace

CompactComboStyle* CompactComboStyle::Instance() {
    static QPointer<CompactComboStyle> style;
    if (!style) {
        style = new CompactComboStyle;
        style->setParent(qApp);
    }
    return style;
}

QRect CompactComboStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                        SubControl part, const QWidget* widget) const {
    if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect inside = option->rect.adjusted(kFrame, kFrame, -kFrame, -kFrame);
    switch (part) {
        case SC_ComboBoxArrow:
            // QRect::right() is the last pixel inside, hence the + 1. In a box 33 wide, the inside
            // spans 1 to 31, the arrow 23 to 31 and the text 1 to 22.
            return QRect(inside.right() - kButton + 1, inside.top(), kButton, inside.height());
        case SC_ComboBoxEditField:
            return QRect(inside.left(), inside.top(), inside.width() - kButton, inside.height());
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

}  // namespace ciarlotto_ui
