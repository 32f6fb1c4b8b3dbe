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
#include <cmath>
#include <limits>
#include <new>

#include "ui/text_view/byte_mime_data.h"
#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/document/clamp.h"
#include "ui/text_view/fixed_pitch_font.h"

namespace ciarlotto_ui {

namespace {

constexpr int kMargin = 3;
// Bytes laid out at once before the rest is left to slices between events: about 10 ms.
constexpr std::size_t kLayoutSlice = std::size_t{2} << 20;
// Lines laid out by Qt's text layout kept at hand: a screenful or two.
constexpr std::size_t kMostShaped = 128;
// Between events the rest is laid out, and characters are counted ahead for screen readers, in
// steps until this many milliseconds have gone, so that a slice keeps events waiting no longer
// on a slow or busy machine: with 2 MB laid out and 8 MB counted at once, the window waited
// 50-110 ms while a model was built on every core.
constexpr qint64 kSliceMs = 8;
constexpr std::size_t kLayoutStep = std::size_t{256} << 10;
constexpr std::int64_t kCountStep = std::int64_t{1} << 20;

// Counts characters ahead in steps until all are counted or the slice begun at `clock` is over;
// whether all are.
bool CountAheadWithin(TextDocument& document, const QElapsedTimer& clock) {
    bool counted = document.CountAhead(kCountStep);
    while (!counted && !clock.hasExpired(kSliceMs)) counted = document.CountAhead(kCountStep);
    return counted;
}

}  // namespace

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent), glyphs_(FixedPitchFont()) {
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
    return std::max(1, viewport()->height() / glyphs_.LineHeight());
}

int TextView::ColumnsFor(int viewportWidth) const {
    // Whole cells only: the last character of a full line ends inside the margin.
    return std::max(1, static_cast<int>((viewportWidth - 2 * kMargin) / glyphs_.CellWidth()));
}

void TextView::Relayout() {
    shaped_.clear();
    document_.Relayout(ColumnsFor(viewport()->width()), kLayoutSlice);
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
    if (!frame_.isActive()) frame_.start();
}

void TextView::ShowFrame() {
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
    shaped_.clear();  // laid out for the old width
    const LineLayout& lines = document_.Lines();
    if (ColumnsFor(viewport()->width()) == lines.Columns()) {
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
        glyphs_ = CellGlyphs(font());
        plain_ = highlighted_ = {};
        shaped_.clear();
        Relayout();
    }
    const bool handled = QAbstractScrollArea::event(event);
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
        Paint(painter);
    } catch (const std::bad_alloc&) {
        // What was drawn stays; the next frame tries again.
    }
}

void TextView::Paint(QPainter& painter) {
    const LineLayout& lines = document_.Lines();
    const Selection& selection = cursor_.Current();
    const auto first = static_cast<std::size_t>(FirstVisibleLine());
    const std::size_t last =
        std::min(lines.LineCount(), first + static_cast<std::size_t>(VisibleLines()) + 1);
    const qreal cell = glyphs_.CellWidth();
    const int lineHeight = glyphs_.LineHeight();
    const QPalette& colours = palette();

    plain_.Clear();
    highlighted_.Clear();
    for (std::size_t line = first; line < last; ++line) {
        const int top = static_cast<int>(line - first) * lineHeight;
        const int baseline = top + glyphs_.Ascent();
        if (const ShapedLine* shaped = Shaped(line)) {
            shaped->Draw(painter, QPointF(kMargin, baseline), top, lineHeight, selection.Start(),
                         selection.End(), colours);
            continue;
        }
        int selectedFrom = -1, selectedTo = -1;
        lines.ForEachCharacter(
            line, [&](std::int64_t offset, int, int column, int width, char32_t character) {
                const bool selected = selection.Contains(offset);
                if (selected) {
                    if (selectedFrom < 0) selectedFrom = column;
                    selectedTo = column + width;
                }
                if (character == U'\t' || character == U' ') return;
                glyphs_.Add(selected ? highlighted_ : plain_, ShownCharacter(character), width,
                            QPointF(kMargin + column * cell, baseline));
            });
        if (selectedFrom >= 0) {
            painter.fillRect(QRectF(kMargin + selectedFrom * cell, top,
                                    (selectedTo - selectedFrom) * cell, lineHeight),
                             colours.color(QPalette::Highlight));
        }
    }
    glyphs_.Draw(painter, plain_, colours.color(QPalette::Text));
    glyphs_.Draw(painter, highlighted_, colours.color(QPalette::HighlightedText));

    if (hasFocus()) {
        const QRect caret = CharacterRect(selection.cursor);
        if (!caret.isEmpty()) {
            painter.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()),
                             colours.color(QPalette::Text));
        }
    }
}

int TextView::LineTop(std::size_t line) const {
    return (static_cast<int>(line) - FirstVisibleLine()) * glyphs_.LineHeight();
}

const ShapedLine* TextView::Shaped(std::size_t line) const {
    const LineLayout& lines = document_.Lines();
    const std::int64_t start = lines.LineStart(line), end = lines.LineEnd(line);
    for (const auto& shaped : shaped_) {
        if (shaped->Start() == start && shaped->End() == end) return shaped.get();
    }
    // Below U+0300 (every lead byte under 0xCC) no character needs it.
    const std::string_view bytes =
        Bytes().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    if (std::none_of(bytes.begin(), bytes.end(),
                     [](char b) { return static_cast<unsigned char>(b) >= 0xCC; }))
        return nullptr;
    bool needed = false;
    lines.ForEachCharacter(line, [&](std::int64_t, int, int, int, char32_t character) {
        needed = needed || ShapedLine::Needed(character);
    });
    if (!needed) return nullptr;
    if (shaped_.size() >= kMostShaped) shaped_.erase(shaped_.begin());
    try {
        shaped_.push_back(std::make_unique<ShapedLine>(lines, line, font(), glyphs_.CellWidth()));
    } catch (const std::bad_alloc&) {
        return nullptr;  // on the grid, character by character, as before
    }
    return shaped_.back().get();
}

QRect TextView::CharacterRect(std::int64_t offset) const {
    const LineLayout& lines = document_.Lines();
    if (offset > lines.LaidOut() || (offset == lines.LaidOut() && !LayoutComplete())) return {};
    const std::size_t line = lines.LineOf(offset);
    const qreal cell = glyphs_.CellWidth();
    const int top = LineTop(line);
    if (const ShapedLine* shaped = Shaped(line)) {
        const auto [left, right] = shaped->Extent(offset);
        return QRectF(kMargin + left, top, right > left ? right - left : cell, glyphs_.LineHeight())
            .toAlignedRect();
    }
    int column = 0, width = 1;
    bool found = false;
    lines.ForEachCharacter(line, [&](std::int64_t at, int, int start, int cells, char32_t) {
        if (found) return;
        if (at == offset) {
            column = start;
            width = cells;
            found = true;
        } else if (at < offset) {
            column = start + cells;
        }
    });
    return QRectF(kMargin + column * cell, top, width * cell, glyphs_.LineHeight()).toAlignedRect();
}

std::int64_t TextView::OffsetInLine(std::size_t line, qreal column) const {
    if (const ShapedLine* shaped = Shaped(line))
        return shaped->OffsetAt(column * glyphs_.CellWidth());
    const LineLayout& lines = document_.Lines();
    std::int64_t found = -1;
    std::int64_t after = lines.LineStart(line);
    lines.ForEachCharacter(line,
                           [&](std::int64_t offset, int length, int start, int width, char32_t) {
                               if (found < 0 && column < start + width / 2.0) found = offset;
                               after = offset + length;
                           });
    if (found >= 0) return found;
    // Past the last character: before the line break, or at the wrap point.
    return after;
}

std::int64_t TextView::EndOfCharacters(std::size_t line) const {
    std::int64_t after = document_.Lines().LineStart(line);
    document_.Lines().ForEachCharacter(line, [&](std::int64_t offset, int length, int, int,
                                                 char32_t) { after = offset + length; });
    return after;
}

int TextView::ColumnOf(std::int64_t offset) const {
    const LineLayout& lines = document_.Lines();
    if (const ShapedLine* shaped = Shaped(lines.LineOf(offset))) {
        return static_cast<int>(std::lround(shaped->Extent(offset).first / glyphs_.CellWidth()));
    }
    int column = 0;
    lines.ForEachCharacter(lines.LineOf(offset),
                           [&](std::int64_t at, int, int start, int width, char32_t) {
                               if (at < offset) column = start + width;
                           });
    return column;
}

std::int64_t TextView::OffsetAt(QPoint point) const {
    const LineLayout& lines = document_.Lines();
    const std::int64_t line = static_cast<std::int64_t>(FirstVisibleLine()) +
                              std::max(0, point.y()) / glyphs_.LineHeight();
    if (line >= static_cast<std::int64_t>(lines.LineCount())) return lines.LaidOut();
    const qreal column = std::max(0, point.x() - kMargin) / glyphs_.CellWidth();
    return OffsetInLine(static_cast<std::size_t>(line), column);
}

std::int64_t TextView::CharacterAt(QPoint point) const {
    const LineLayout& lines = document_.Lines();
    const std::int64_t line = static_cast<std::int64_t>(FirstVisibleLine()) +
                              std::max(0, point.y()) / glyphs_.LineHeight();
    if (line < static_cast<std::int64_t>(lines.LineCount())) {
        const qreal x = point.x() - kMargin;
        std::int64_t found = -1;
        if (const ShapedLine* shaped = Shaped(static_cast<std::size_t>(line))) {
            found = shaped->CharacterAt(x);
        } else {
            const qreal cell = glyphs_.CellWidth();
            lines.ForEachCharacter(static_cast<std::size_t>(line),
                                   [&](std::int64_t offset, int, int start, int width, char32_t) {
                                       if (x >= start * cell && x < (start + width) * cell)
                                           found = offset;
                                   });
        }
        if (found >= 0) return found;
    }
    return OffsetAt(point);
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
        Offer(QClipboard::Selection);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    cursor_.Select(document_.WordAround(OffsetAt(event->position().toPoint())));
    sinceDoubleClick_.start();
    Offer(QClipboard::Selection);
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    const LineLayout& lines = document_.Lines();
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool whole = event->modifiers() & Qt::ControlModifier;
    const std::int64_t cursor = cursor_.Position();
    const std::size_t line = lines.LineOf(cursor);
    const auto lineMoved = [&](std::int64_t by) {
        const auto target =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(line) + by, 0,
                                     static_cast<std::int64_t>(lines.LineCount()) - 1);
        return OffsetInLine(static_cast<std::size_t>(target), ColumnOf(cursor));
    };
    std::int64_t to = cursor;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // As a stock box moves: a letter with its accents at a time, and on a line that runs
            // right to left, Left goes on through the text and Right back.
            const ShapedLine* shaped = Shaped(line);
            int direction = event->key() == Qt::Key_Left ? -1 : 1;
            if (shaped && shaped->RightToLeft()) direction = -direction;
            to = shaped ? shaped->Step(cursor, direction) : -1;
            if (to < 0) to = document_.StepCharacter(cursor, direction);
            break;
        }
        case Qt::Key_Up:
            to = lineMoved(-1);
            break;
        case Qt::Key_Down:
            to = lineMoved(1);
            break;
        case Qt::Key_PageUp:
            to = lineMoved(-VisibleLines());
            break;
        case Qt::Key_PageDown:
            to = lineMoved(VisibleLines());
            break;
        case Qt::Key_Home:
            to = whole ? 0 : lines.LineStart(line);
            break;
        case Qt::Key_End:
            to = whole ? document_.Size() : EndOfCharacters(line);
            break;
        default:
            return QAbstractScrollArea::keyPressEvent(event);  // never edits: nothing else is taken
    }
    cursor_.MoveTo(to, select);
    EnsureVisible(cursor_.Position());
    if (select) Offer(QClipboard::Selection);
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copia"), this, &TextView::CopySelection);
    copy->setEnabled(cursor_.Current().Has());
    menu.addAction(tr("Seleziona tutto"), this, &TextView::SelectAll);
    // What the window adds to the box (addAction) follows the box's own entries.
    if (!actions().isEmpty()) {
        menu.addSeparator();
        menu.addActions(actions());
    }
    menu.exec(event->globalPos());
}

}  // namespace ciarlotto_ui
