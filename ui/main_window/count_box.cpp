#include "ui/main_window/count_box.h"

#include <QFontMetricsF>

namespace ciarlotto_ui {

namespace {

// QLineEdit's cursor rectangle reaches this far left of the caret.
constexpr int kCaretInCursorRect = 5;

}  // namespace

CountBox::CountBox(const QString& text, bool editable, QWidget* parent) : QLineEdit(text, parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setReadOnly(!editable);
}

QRect CountBox::CharacterRect(int offset) const {
    // Measured from the caret, wherever alignment and scrolling have put the text.
    const QFontMetricsF metrics(font());
    const QString shown = text();
    const auto along = [&](qsizetype position) {
        return metrics.horizontalAdvance(shown.left(position));
    };
    const QRect cursor = cursorRect();
    const qreal origin = cursor.left() + kCaretInCursorRect - along(cursorPosition());
    const int left = qRound(origin + along(offset));
    const int right = qRound(origin + along(std::min<qsizetype>(offset + 1, shown.size())));
    return QRect(left, cursor.top(), std::max(right - left, 1), cursor.height());
}

}  // namespace ciarlotto_ui
