/*
 * Places and paints a group box whose caption interrupts its top line. subControlRect derives the
 * caption, frame and contents rectangles from the option's font metrics, and drawComplexControl
 * paints from the same rectangles, so the gap and the text stay aligned. Other controls, and
 * options that are not group box options, go to the base style. One shared instance is created on
 * first use.
 */
#include "ui/main_window/frame_caption_style.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGroupBox>

namespace ciarlotto_ui {

namespace {

constexpr int kCaptionIndent = 6;  // from the frame's left edge to the gap around the caption
constexpr int kCaptionGap = 2;     // each side of the caption

}  // namespace

FrameCaptionStyle* FrameCaptionStyle::Instance() {
    static QPointer<FrameCaptionStyle> style;
    // The QPointer clears itself when the application deletes the style, so a later call makes a
    // new one instead of returning a dangling pointer.
    if (!style) {
        style = new FrameCaptionStyle;
        style->setParent(qApp);
    }
    return style;
}

QRect FrameCaptionStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                        SubControl part, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const QFontMetrics& metrics = box->fontMetrics;
    const QRect& all = box->rect;
    switch (part) {
        case SC_GroupBoxLabel: {
            const int width = metrics.horizontalAdvance(box->text) + 2 * kCaptionGap;
            // A long caption is capped so that the line still shows for 6 pixels at each end: in a
            // box 100 wide it takes at most 88.
            return QRect(all.left() + kCaptionIndent, all.top(),
                         std::min(width, all.width() - 2 * kCaptionIndent), metrics.height());
        }
        case SC_GroupBoxFrame:
            // The line through the middle of the caption.
            return all.adjusted(0, metrics.height() / 2, 0, 0);
        case SC_GroupBoxContents:
            // The contents start below the full caption height, not at the line: with a font 15
            // high, the line is at 7 and the contents at 15.
            return all.adjusted(2, metrics.height(), -2, -2);
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

void FrameCaptionStyle::drawComplexControl(ComplexControl control,
                                           const QStyleOptionComplex* option, QPainter* painter,
                                           const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
    painter->save();
    if (box->subControls & SC_GroupBoxFrame) {
        // An etched line, broken where the caption stands on it.
        painter->setClipRegion(QRegion(box->rect).subtracted(caption));
        qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
        // The clip excludes the caption's rectangle, so it must be off before the text is drawn
        // there.
        painter->setClipping(false);
    }
    if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
        // This matches the capped caption less its two gaps: for a box 100 wide, 100 - 16 = 84,
        // which is 88 - 4.
        const QString text = box->fontMetrics.elidedText(
            box->text, Qt::ElideRight, box->rect.width() - 2 * (kCaptionIndent + kCaptionGap));
        proxy()->drawItemText(painter, caption.adjusted(kCaptionGap, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                              box->state & State_Enabled, text, QPalette::WindowText);
    }
    painter->restore();
}

}  // namespace ciarlotto_ui
