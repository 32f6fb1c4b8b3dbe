/*
 * Paints a check box in separate parts, indicator, caption and focus frame, so that the caption
 * can break over several lines. CaptionRect measures with the flags used for drawing, and both the
 * focus frame and the hit test rely on it, so they follow the text as it is wrapped.
 */
#include "ui/main_window/wrapping_check_box.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace ciarlotto_ui {

WrappingCheckBox::WrappingCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent) {}

QRect WrappingCheckBox::CaptionRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    // The measured text can be larger than the room for it; the intersection keeps the result
    // inside.
    return fontMetrics().boundingRect(room, kCaptionFlags, text()) & room;
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    // A copy is narrowed to the indicator, because `option` must keep the whole widget's rectangle
    // for the next layout query.
    QStyleOptionButton box = option;
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    painter.drawItemText(room, kCaptionFlags, palette(), isEnabled(), text(), QPalette::WindowText);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = CaptionRect().adjusted(-1, 0, 1, 0) & rect();
        focus.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& point) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The union also takes in the gap between box and caption. Empty space to the right of a short
    // caption does not toggle.
    return box.united(CaptionRect()).contains(point);
}

}  // namespace ciarlotto_ui
