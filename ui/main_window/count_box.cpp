#include "ui/main_window/count_box.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace ciarlotto_ui {

namespace {

// What QLineEdit keeps between its contents rectangle and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

}  // namespace

CountBox::CountBox(const QString& text, bool editable, QWidget* parent) : QLineEdit(text, parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setReadOnly(!editable);
}

QRect CountBox::CharacterRect(int offset) const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect room =
        style()
            ->subElementRect(QStyle::SE_LineEditContents, &option, this)
            .marginsRemoved(textMargins())
            .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
    const QFontMetrics metrics = fontMetrics();
    const QString shown = text();
    const int width = metrics.horizontalAdvance(shown);
    // Right-aligned; a text wider than the box shows its end, where the cursor is put.
    const int x = room.right() + 1 - width + metrics.horizontalAdvance(shown.left(offset));
    const int advance = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 1;
    const int top = room.top() + (room.height() - metrics.height()) / 2;
    return QRect(x, top, advance, metrics.height());
}

}  // namespace ciarlotto_ui
