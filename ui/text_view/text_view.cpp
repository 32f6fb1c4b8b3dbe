/*
 * Ties document, cursor and renderer to Qt's events, and spreads long work so that the window
 * keeps responding. Relayout lays out a first slice at once and leaves the rest to a timer, while
 * appends start a frame timer that brings scroll bar, screen reader and viewport up to date
 * together. The scroll bar's value is the first visible line, read from there by painting and
 * hit-testing. Scrolling rewrites following_, so code that changes the range and needs the flag
 * reads it first. Mouse and keys move the cursor, whose Changed signal asks for a repaint.
 */
#include "ui/text_view/text_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <algorithm>
#include <new>

#include "ui/text_view/byte_mime_data.h"
#include "ui/text_view/document/clamp.h"
#include "ui/text_view/fixed_pitch_font.h"

namespace ciarlotto_ui {

namespace {

// Bytes laid out at once before the rest is left to slices between events: about 10 ms.
constexpr std::size_t kLayoutSlice = std::size_t{2} << 20;
// Between events the rest is laid out, and characters are counted ahead for screen readers, in
// steps until this many milliseconds have gone, so that a slice keeps events waiting no longer
// on a slow or busy machine: with 2 MB laid out and 8 MB counted at once, the window waited
// 50-110 ms while a model was built on every core.
constexpr qint64 kSliceMs = 8;
// The clock is read between steps, so a slice can run over by the length of one step.
constexpr std::size_t kLayoutStep = std::size_t{256} << 10;
constexpr std::int64_t kCountStep = std::int64_t{1} << 20;

// Counts characters ahead in steps until all are counted or the slice begun at `clock` is over;
// whether all are.
bool CountAheadWithin(TextDocument& document, const QElapsedTimer& clock) {
    // One step is done even when the slice is already over, so counting goes forward however long
    // the layout took.
    bool counted = document.CountAhead(kCountStep);
    while (!counted && !clock.hasExpired(kSliceMs)) counted = document.CountAhead(kCountStep);
    return counted;
}

// The cursor's moves for the keys that move it, as a stock read-only box moves: alone, and with
// Ctrl held.
struct KeyMove {
    Qt::Key key;
    TextCursor::Move alone, withControl;
};
using Move = TextCursor::Move;
constexpr KeyMove kKeyMoves[] = {
    {Qt::Key_Left, Move::Left, Move::WordLeft},
    {Qt::Key_Right, Move::Right, Move::WordRight},
    {Qt::Key_Up, Move::Up, Move::Up},
    {Qt::Key_Down, Move::Down, Move::Down},
    {Qt::Key_PageUp, Move::PageUp, Move::PageUp},
    {Qt::Key_PageDown, Move::PageDown, Move::PageDown},
    {Qt::Key_Home, Move::StartOfLine, Move::Start},
    {Qt::Key_End, Move::EndOfLine, Move::End},
};

}  // namespace

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent), renderer_(document_, shown_, FixedPitchFont()) {
    InstallTextViewAccessibility();
    setFont(FixedPitchFont());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);

    frame_.setSingleShot(true);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, &TextView::ShowFrame);
    layOutLater_.setInterval(0);
    connect(&layOutLater_, &QTimer::timeout, this, &TextView::LayOutSlice);
    connect(&cursor_, &TextCursor::Changed, this, &TextView::CursorChanged);
    dragScroll_.setInterval(50);
    connect(&dragScroll_, &QTimer::timeout, this, &TextView::DragScroll);
    Relayout();
}

// The announcer hears of the removal while the old text is still there, and of the insertion once
// the new one is in place. Resetting the cursor sends no signal; the repaint comes from Relayout.
void TextView::SetBytes(std::shared_ptr<const std::string> bytes) {
    announcer_.Removed();
    document_.SetShared(std::move(bytes));
    cursor_.Reset();
    following_ = false;
    Relayout();
    verticalScrollBar()->setValue(0);
    announcer_.Inserted();
}

void TextView::Clear() {
    announcer_.Removed();
    document_.Clear();
    announcer_.Restart();
    cursor_.Reset();
    Relayout();
    FollowEnd();
}

void TextView::FollowEnd() {
    // Set by hand because setValue reaches scrollContentsBy only when the value changes: a bar
    // already at its maximum would leave the flag as it was.
    following_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TextView::SelectAll() {
    cursor_.SelectAll();
    Offer(QClipboard::Selection);
}

void TextView::Append(unsigned char byte) {
    document_.Append(byte);
    ScheduleFrame();
}

// The layout is completed before ShowFrame moves the scroll bar, and the pending frame is dropped
// because its work is done here. repaint() paints before it returns, where update() would wait for
// the event loop.
void TextView::FinishAppends() {
    CompleteLayout();
    frame_.stop();
    ShowFrame();
    announcer_.Appended(true);
    viewport()->repaint();
}

void TextView::CompleteLayout() {
    document_.LayOutMore();
    SyncScrollBar();
    NoticeOutOfMemory();
}

void TextView::NoticeOutOfMemory() {
    if (!document_.LayoutOutOfMemory()) {
        toldOutOfMemory_ = false;
        return;
    }
    // Told once for a run of failures: the slices and frames that follow find the flag set, and it
    // is cleared when the layout no longer lacks memory.
    if (toldOutOfMemory_) return;
    toldOutOfMemory_ = true;
    emit LayoutOutOfMemory();
}

bool TextView::LayoutComplete() const {
    return !document_.LayoutWaiting() && document_.LayoutComplete();
}

QString TextView::SelectedText() const {
    return document_.TextOf(cursor_.Current().Start(), cursor_.Current().End());
}

QMimeData* TextView::SelectionData() const {
    const Selection& selection = cursor_.Current();
    if (!selection.Has()) return nullptr;
    // The caller owns the new object; Offer passes it to the clipboard, which takes it over.
    return new BytesMimeData(document_.Share(), static_cast<std::size_t>(selection.Start()),
                             static_cast<std::size_t>(selection.End()));
}

void TextView::Offer(QClipboard::Mode mode) const {
    QClipboard* clipboard = QApplication::clipboard();
    if (!cursor_.Current().Has()) return;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    clipboard->setMimeData(SelectionData(), mode);
}

void TextView::CursorChanged() {
    announcer_.CursorMoved();
    viewport()->update();
}

int TextView::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

int TextView::VisibleLines() const {
    return renderer_.LinesFor(viewport()->height());
}

void TextView::Relayout() {
    shown_.Forget();
    // The first slice is laid out before returning, so a text no longer than kLayoutSlice needs no
    // later layout. The timer starts even then, as characters may still have to be counted ahead,
    // and LayOutSlice stops it when both jobs are done.
    document_.Relayout(renderer_.ColumnsFor(viewport()->width()), kLayoutSlice);
    layOutLater_.start();
    SyncScrollBar();
    viewport()->update();
    NoticeOutOfMemory();
}

void TextView::LayOutSlice() {
    QElapsedTimer clock;
    clock.start();
    while (document_.LayoutWaiting() && !clock.hasExpired(kSliceMs)) {
        document_.LayOutMore(kLayoutStep);
    }
    const bool counted = CountAheadWithin(document_, clock);
    if (!document_.LayoutWaiting() && counted) layOutLater_.stop();
    ScheduleFrame();
    NoticeOutOfMemory();
}

void TextView::ScheduleFrame() {
    // A running timer is left alone: restarting it at each append would put the frame off for as
    // long as bytes come less than 16 ms apart.
    if (!frame_.isActive()) frame_.start();
}

void TextView::ShowFrame() {
    // Read first, because a new range can move the value, and scrollContentsBy then sets
    // following_ anew.
    const bool follow = following_;
    SyncScrollBar();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    QElapsedTimer clock;
    clock.start();
    CountAheadWithin(document_, clock);
    announcer_.Appended(false);
    viewport()->update();
    NoticeOutOfMemory();
}

void TextView::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleLines();
    const int lines = ClampToInt(static_cast<std::int64_t>(LineCount()));
    // The value is a first visible line, so it stops where the last line reaches the bottom: 100
    // lines with 30 visible give 0 to 70, and a text that fits gives 0 to 0.
    bar->setRange(0, std::max(0, lines - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

bool TextView::AtEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TextView::scrollContentsBy(int, int) {
    // Back at the end by the user's hand: the end is followed again; not while a drag selects.
    following_ = AtEnd() && !dragging_;
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    shown_.Forget();  // laid out for the old width
    const LineLayout& lines = document_.Lines();
    // With as many columns as before the lines break at the same places, and just the number of
    // visible lines may differ.
    if (renderer_.ColumnsFor(viewport()->width()) == lines.Columns()) {
        SyncScrollBar();
        return;
    }
    const std::int64_t top = lines.LineStart(static_cast<std::size_t>(FirstVisibleLine()));
    const bool follow = following_;
    Relayout();
    verticalScrollBar()->setValue(follow
                                      ? verticalScrollBar()->maximum()
                                      : ClampToInt(static_cast<std::int64_t>(lines.LineOf(top))));
}

bool TextView::event(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The renderer takes the font first, as Relayout gets its columns from the new cell width.
        renderer_.SetFont(font());
        Relayout();
    }
    const bool handled = QAbstractScrollArea::event(event);
    // Painted after the base class has drawn its own frame, so that this one lies over it.
    if (event->type() == QEvent::Paint && hasFocus()) PaintFocusFrame();
    return handled;
}

void TextView::PaintFocusFrame() {
    // The frame a focused text box shows in this style.
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = frameRect();
    option.lineWidth = frameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken | QStyle::State_HasFocus;
    option.features = QStyleOptionFrame::None;
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, this);
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    try {
        renderer_.Paint(painter,
                        {static_cast<std::size_t>(FirstVisibleLine()), viewport()->height(),
                         cursor_.Current(), hasFocus()},
                        palette());
    } catch (const std::bad_alloc&) {
        // What was drawn stays; the next frame tries again.
    }
}

QRect TextView::CharacterRect(std::int64_t offset) const {
    return renderer_.CharacterRect(offset, static_cast<std::size_t>(FirstVisibleLine()));
}

std::int64_t TextView::OffsetAt(QPoint point) const {
    return renderer_.OffsetAt(point, static_cast<std::size_t>(FirstVisibleLine()));
}

std::int64_t TextView::CharacterAt(QPoint point) const {
    return renderer_.CharacterAt(point, static_cast<std::size_t>(FirstVisibleLine()));
}

void TextView::EnsureVisible(std::int64_t offset) {
    const int line = ClampToInt(static_cast<std::int64_t>(document_.Lines().LineOf(offset)));
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value()) bar->setValue(line);
    if (line >= bar->value() + VisibleLines()) bar->setValue(line - VisibleLines() + 1);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A click means to read or select here: appends no longer pull the view to the end.
        following_ = false;
        dragging_ = true;
        const std::int64_t at = OffsetAt(event->position().toPoint());
        // A double click started this clock, so a left press soon after is the third click and
        // selects the paragraph. Invalidating the clock makes it serve one press.
        if (sinceDoubleClick_.isValid() &&
            sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval()) {
            sinceDoubleClick_.invalidate();
            cursor_.Select(document_.ParagraphAround(at));
            Offer(QClipboard::Selection);
        } else {
            cursor_.MoveTo(at, event->modifiers() & Qt::ShiftModifier);
        }
        EnsureVisible(cursor_.Position());
        return;  // taken here, as a stock text box takes it, not passed on to the window
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    dragAt_ = event->position().toPoint();
    const bool outside = dragAt_.y() < 0 || dragAt_.y() > viewport()->height();
    if (outside && !dragScroll_.isActive()) {
        // The first scroll comes at once and the timer repeats it every 50 ms, as no move events
        // come while the pointer rests outside.
        DragScroll();
        dragScroll_.start();
    } else if (!outside) {
        dragScroll_.stop();
    }
    cursor_.MoveTo(OffsetAt(dragAt_), true);
}

void TextView::DragScroll() {
    QScrollBar* bar = verticalScrollBar();
    if (dragAt_.y() < 0) bar->setValue(bar->value() - 1);
    if (dragAt_.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    cursor_.MoveTo(OffsetAt(QPoint(dragAt_.x(), std::clamp(dragAt_.y(), 0, viewport()->height()))),
                   true);
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        dragScroll_.stop();
        // Offered when the button is released, not at each move, so a drag replaces the selection
        // clipboard once.
        Offer(QClipboard::Selection);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Qt sends this in place of the second press, so mousePressEvent has not run for it; the clock
// started here lets that method recognise the third.
void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    cursor_.Select(document_.WordAround(OffsetAt(event->position().toPoint())));
    sinceDoubleClick_.start();
    Offer(QClipboard::Selection);
}

void TextView::Go(TextCursor::Move move, bool extend) {
    cursor_.Go(move, extend, VisibleLines());
    EnsureVisible(cursor_.Position());
    if (extend) Offer(QClipboard::Selection);
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    for (const KeyMove& key : kKeyMoves) {
        if (event->key() != key.key) continue;
        const bool control = event->modifiers() & Qt::ControlModifier;
        // Ctrl picks the column of the table and Shift keeps the anchor, so Ctrl+Shift+Right
        // selects on to the next word.
        return Go(control ? key.withControl : key.alone, event->modifiers() & Qt::ShiftModifier);
    }
    QAbstractScrollArea::keyPressEvent(event);  // never edits: no other key is taken
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copia"), this, &TextView::CopySelection);
    copy->setEnabled(cursor_.Current().Has());
    menu.addAction(tr("Seleziona tutto"), this, &TextView::SelectAll);
    // What the window adds to the box (addAction) follows the box's own entries.
    if (!actions().isEmpty()) {
        menu.addSeparator();
        // These actions are borrowed, not owned, so they outlive the menu, which goes at the end
        // of this call.
        menu.addActions(actions());
    }
    menu.exec(event->globalPos());
}

}  // namespace ciarlotto_ui
