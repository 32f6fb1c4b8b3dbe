/*
 * Shows read-only text in a fixed-pitch font, wrapped to the viewport's width, with selection and
 * copying. The bytes are either a shared string set whole or a private one grown by Append;
 * Bytes() picks between them. Positions, anchor_ and cursor_ among them, are byte offsets, which
 * layout_ turns into lines and columns. Long texts are laid out in slices by one timer, while
 * another gathers changes into a single redraw. Replacing the text or changing the column count
 * calls for Relayout, since the old line table no longer fits.
 */
#include "ui/text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace ciarlotto_ui {

namespace {

constexpr int kMargin = 3;
// Bytes laid out at once before the rest is left to slices between events: about 10 ms.
constexpr std::size_t kLayoutSlice = std::size_t{2} << 20;

int ClampToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

}  // namespace

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    const QFontMetrics metrics(font);
    // Both sizes are used as divisors, so they are kept at 1 or more.
    charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = std::max(1, metrics.lineSpacing());

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);

    // One shot of 16 ms: however many bytes arrive in that time, they share one redraw.
    frame_.setSingleShot(true);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, &TextView::ShowFrame);
    // With an interval of 0 the timer fires on each pass of the event loop, so input and painting
    // get their turn between slices.
    layOutLater_.setInterval(0);
    connect(&layOutLater_, &QTimer::timeout, this, &TextView::LayOutSlice);
    Relayout();
}

// The shared string wins while it is set. The result only borrows the bytes: appending can move
// them and replacing them ends their life, so do not keep it across such a call.
std::string_view TextView::Bytes() const {
    return shared_ ? std::string_view(*shared_) : std::string_view(own_);
}

// The selection is reset because its offsets belonged to the old text. A text set whole is read
// from the top, so following the end is switched off.
void TextView::SetBytes(std::shared_ptr<const std::string> bytes) {
    shared_ = std::move(bytes);
    own_.clear();
    own_.shrink_to_fit();
    anchor_ = cursor_ = 0;
    following_ = false;
    Relayout();
    verticalScrollBar()->setValue(0);
}

// Must come between SetBytes and the first Append: appended bytes go to own_, which Bytes()
// ignores while a shared string is set. Following is on, so the view keeps to the end of what
// arrives.
void TextView::Clear() {
    shared_.reset();
    own_.clear();
    anchor_ = cursor_ = 0;
    following_ = true;
    Relayout();
}

void TextView::Append(unsigned char byte) {
    own_.push_back(static_cast<char>(byte));
    // While slices are pending, the timer will reach this byte too; extending here, with no limit,
    // would lay out all the rest at once.
    if (!layOutLater_.isActive()) layout_.Extend(own_, false);
    ScheduleFrame();
}

// The order matters: the layout is finished first so that the scroll range covers everything, then
// the pending frame is replaced by one shown now. repaint() draws before returning, where update()
// would wait for the event loop.
void TextView::FinishAppends() {
    CompleteLayout();
    frame_.stop();
    ShowFrame();
    viewport()->repaint();
}

// Without a slice size the rest is laid out in one go, which leaves the timer nothing to do.
void TextView::CompleteLayout() {
    layout_.Extend(Bytes(), true);
    layOutLater_.stop();
    SyncScrollBar();
}

bool TextView::LayoutComplete() const {
    return !layOutLater_.isActive() &&
           layout_.LaidOut() == static_cast<std::int64_t>(Bytes().size());
}

QString TextView::Text() const {
    QString text;
    AppendDecoded(Bytes(), text);
    return text;
}

QString TextView::SelectedText() const {
    // Either end may come first: after dragging upwards from 9 to 4, the selection is bytes 4 to
    // 8.
    const auto from = static_cast<std::size_t>(std::min(anchor_, cursor_));
    const auto to = static_cast<std::size_t>(std::max(anchor_, cursor_));
    QString text;
    AppendDecoded(Bytes().substr(from, to - from), text);
    return text;
}

void TextView::SelectAll() {
    anchor_ = 0;
    cursor_ = static_cast<std::int64_t>(Bytes().size());
    viewport()->update();
}

void TextView::CopySelection() const {
    const QString text = SelectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

int TextView::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

int TextView::VisibleLines() const {
    // Counts whole lines only: a height of 100 with lines of 16 gives 6. It never falls below 1,
    // so paging always moves.
    return std::max(1, viewport()->height() / lineHeight_);
}

void TextView::Relayout() {
    // The margin is taken off both sides: a width of 806 with characters of 8 leaves 800, or 100
    // columns.
    layout_.Reset((viewport()->width() - 2 * kMargin) / charWidth_);
    layout_.Extend(Bytes(), shared_ != nullptr, kLayoutSlice);
    // A timer still running from an earlier layout makes this false even when the first slice
    // reached the end; the next LayOutSlice then stops it.
    if (LayoutComplete()) {
        layOutLater_.stop();
    } else {
        layOutLater_.start();
    }
    SyncScrollBar();
    viewport()->update();
}

void TextView::LayOutSlice() {
    layout_.Extend(Bytes(), shared_ != nullptr, kLayoutSlice);
    if (layout_.LaidOut() == static_cast<std::int64_t>(Bytes().size())) layOutLater_.stop();
    ScheduleFrame();
}

void TextView::ScheduleFrame() {
    if (!frame_.isActive()) frame_.start();
}

void TextView::ShowFrame() {
    // Read before SyncScrollBar, because a new range can move the bar, and scrollContentsBy then
    // overwrites following_.
    const bool follow = following_;
    SyncScrollBar();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TextView::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleLines();
    const int lines = ClampToInt(layout_.LineCount());
    // The highest value is the top line of the last full page: 120 lines with 30 visible give 90.
    // A text that fits gives 0.
    bar->setRange(0, std::max(0, lines - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

bool TextView::AtEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// Runs when the bar's value changes, whether by the user or by code. Scrolling away from the end
// thus stops the following, and returning to it starts it again.
void TextView::scrollContentsBy(int, int) {
    following_ = AtEnd();
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int columns = std::max(1, (viewport()->width() - 2 * kMargin) / charWidth_);
    // With the same number of columns the line breaks stay valid, so only the page size needs
    // adjusting.
    if (columns == layout_.Columns()) {
        SyncScrollBar();
        return;
    }
    // The top line is remembered as a byte offset, because line numbers change with the wrapping.
    // This and following_ must be taken before Relayout, which can alter both the lines and the
    // bar.
    const std::int64_t top = layout_.LineStart(static_cast<std::size_t>(FirstVisibleLine()));
    const bool follow = following_;
    Relayout();
    verticalScrollBar()->setValue(follow ? verticalScrollBar()->maximum()
                                         : ClampToInt(layout_.LineOf(top)));
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const std::string_view bytes = Bytes();
    const auto first = static_cast<std::size_t>(FirstVisibleLine());
    // One line more than fits whole, for the one cut off at the bottom edge.
    const std::size_t last = std::min(layout_.LineCount(), first + VisibleLines() + 1);
    const std::int64_t selectionFrom = std::min(anchor_, cursor_);
    const std::int64_t selectionTo = std::max(anchor_, cursor_);
    const int ascent = painter.fontMetrics().ascent();
    const QPalette& colours = palette();

    for (std::size_t line = first; line < last; ++line) {
        QString text;
        int selectedFrom = -1, selectedTo = -1;
        layout_.ForEachCharacter(
            bytes, line, [&](std::int64_t offset, int, int column, int width, char32_t character) {
                // A tab becomes as many spaces as the columns it covers, so that the drawn text
                // stays in step with the layout.
                if (character == U'\t') {
                    text.append(QString(width, QLatin1Char(' ')));
                } else if (character >= 0x10000) {
                    // Characters beyond U+FFFF take two UTF-16 units in a QString: U+1F600 becomes
                    // D83D DE00.
                    text.append(QChar(QChar::highSurrogate(character)));
                    text.append(QChar(QChar::lowSurrogate(character)));
                } else {
                    text.append(QChar(static_cast<char16_t>(character)));
                }
                // The end of the selection is exclusive. The columns gathered run from the first
                // selected character's start to the last one's end, tabs at their full width.
                if (offset >= selectionFrom && offset < selectionTo) {
                    if (selectedFrom < 0) selectedFrom = column;
                    selectedTo = column + width;
                }
            });
        const int y = static_cast<int>(line - first) * lineHeight_;
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(kMargin, y + ascent, text);
        if (selectedFrom >= 0) {
            const QRect span(kMargin + selectedFrom * charWidth_, y,
                             (selectedTo - selectedFrom) * charWidth_, lineHeight_);
            // The whole line is drawn a second time, clipped to the selected span, so the
            // highlighted characters land exactly on the places they had in the first drawing.
            painter.fillRect(span, colours.color(QPalette::Highlight));
            painter.save();
            painter.setClipRect(span);
            painter.setPen(colours.color(QPalette::HighlightedText));
            painter.drawText(kMargin, y + ascent, text);
            painter.restore();
        }
    }
}

std::int64_t TextView::OffsetInLine(std::size_t line, int column) const {
    const std::string_view bytes = Bytes();
    std::int64_t found = -1;
    std::int64_t after = layout_.LineStart(line);
    layout_.ForEachCharacter(bytes, line,
                             [&](std::int64_t offset, int length, int start, int width, char32_t) {
                                 // A column in the first half of a character, rounded up, means
                                 // before it; later ones mean after it. A tab 8 wide from column 0
                                 // takes 0 to 3 as before and 4 to 7 as after, while a character
                                 // of width 1 is always hit as itself.
                                 if (found < 0 && column < start + (width + 1) / 2) found = offset;
                                 after = offset + length;
                             });
    if (found >= 0) return found;
    // Past the last character: before the line break, or at the wrap point.
    return after;
}

int TextView::ColumnOf(std::int64_t offset) const {
    const std::size_t line = layout_.LineOf(offset);
    int column = 0;
    layout_.ForEachCharacter(Bytes(), line,
                             [&](std::int64_t at, int, int start, int width, char32_t) {
                                 // The last character starting before `offset` decides: its end is
                                 // the column. At the start of a line there is none, and the
                                 // column is 0.
                                 if (at < offset) column = start + width;
                             });
    return column;
}

std::int64_t TextView::OffsetAt(QPoint point) const {
    const std::int64_t line =
        static_cast<std::int64_t>(FirstVisibleLine()) + std::max(0, point.y()) / lineHeight_;
    // Below the last line the answer is the end of what has been laid out so far, which can be
    // short of the end of the text.
    if (line >= static_cast<std::int64_t>(layout_.LineCount())) return layout_.LaidOut();
    const int column = std::max(0, point.x() - kMargin) / charWidth_;
    return OffsetInLine(static_cast<std::size_t>(line), column);
}

std::int64_t TextView::StepCharacter(std::int64_t offset, int direction) const {
    const std::string_view bytes = Bytes();
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (direction > 0) {
        if (offset >= size) return size;
        // A CR LF pair is one step in both directions, so the cursor does not stop between the
        // two.
        if (bytes.substr(static_cast<std::size_t>(offset), 2) == "\r\n") return offset + 2;
        const int length = Utf8Length(bytes.substr(static_cast<std::size_t>(offset)));
        // At least one byte, so the cursor still advances where no valid character starts.
        return offset + std::max(length, 1);
    }
    if (offset <= 0) return 0;
    if (offset >= 2 && bytes.substr(static_cast<std::size_t>(offset - 2), 2) == "\r\n") {
        return offset - 2;
    }
    // Going back, the character's start is found by trying 2, 3 and 4 bytes until one character
    // fills the stretch exactly. For E2 82 AC, two bytes start inside the character and fail,
    // three match. ASCII and stray bytes fall through to a step of one.
    for (int length = 2; length <= 4 && offset - length >= 0; ++length) {
        const auto unit = bytes.substr(static_cast<std::size_t>(offset - length),
                                       static_cast<std::size_t>(length));
        if (Utf8Length(unit) == length) return offset - length;
    }
    return offset - 1;
}

void TextView::EnsureVisible(std::int64_t offset) {
    const int line = ClampToInt(layout_.LineOf(offset));
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value()) bar->setValue(line);
    if (line >= bar->value() + VisibleLines()) bar->setValue(line - VisibleLines() + 1);
}

void TextView::MoveCursor(std::int64_t offset, bool select) {
    cursor_ = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(Bytes().size()));
    // Without `select` both ends meet, which clears the selection; with it the anchor stays and
    // the selection stretches to the cursor.
    if (!select) anchor_ = cursor_;
    EnsureVisible(cursor_);
    viewport()->update();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        MoveCursor(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    QScrollBar* bar = verticalScrollBar();
    // Beyond the upper or lower edge each mouse move scrolls by one line. The cursor is worked out
    // after that, as OffsetAt depends on the first visible line.
    if (point.y() < 0) bar->setValue(bar->value() - 1);
    if (point.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    cursor_ = OffsetAt(point);
    viewport()->update();
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A word: the bytes around the click up to spaces and line breaks.
    const std::string_view bytes = Bytes();
    // Comparing single bytes is enough in UTF-8: the bytes of a longer character are all 0x80 or
    // above, so none can pass for a space or a line break.
    const auto isBreak = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::int64_t from = OffsetAt(event->position().toPoint());
    std::int64_t to = from;
    while (from > 0 && !isBreak(bytes[static_cast<std::size_t>(from - 1)])) --from;
    while (to < static_cast<std::int64_t>(bytes.size()) &&
           !isBreak(bytes[static_cast<std::size_t>(to)]))
        ++to;
    anchor_ = from;
    cursor_ = to;
    viewport()->update();
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool whole = event->modifiers() & Qt::ControlModifier;
    const std::size_t line = layout_.LineOf(cursor_);
    // The target line is kept within the lines laid out so far. The column is taken from the
    // cursor anew at each step, so after passing through a short line the cursor goes on from that
    // line's column.
    const auto lineMoved = [&](std::int64_t lines) {
        const auto target =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(line) + lines, 0,
                                     static_cast<std::int64_t>(layout_.LineCount()) - 1);
        return OffsetInLine(static_cast<std::size_t>(target), ColumnOf(cursor_));
    };
    switch (event->key()) {
        case Qt::Key_Left:
            return MoveCursor(StepCharacter(cursor_, -1), select);
        case Qt::Key_Right:
            return MoveCursor(StepCharacter(cursor_, 1), select);
        case Qt::Key_Up:
            return MoveCursor(lineMoved(-1), select);
        case Qt::Key_Down:
            return MoveCursor(lineMoved(1), select);
        case Qt::Key_PageUp:
            return MoveCursor(lineMoved(-VisibleLines()), select);
        case Qt::Key_PageDown:
            return MoveCursor(lineMoved(VisibleLines()), select);
        case Qt::Key_Home:
            // Home and End work on the wrapped line as displayed, not on the whole paragraph; with
            // Control they go to the ends of the text.
            return MoveCursor(whole ? 0 : layout_.LineStart(line), select);
        case Qt::Key_End:
            // No character reaches the largest column, so OffsetInLine returns the place after the
            // last one.
            return MoveCursor(whole ? static_cast<std::int64_t>(Bytes().size())
                                    : OffsetInLine(line, std::numeric_limits<int>::max()),
                              select);
        default:
            QAbstractScrollArea::keyPressEvent(event);  // never edits: nothing else is taken
    }
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copia"), this, &TextView::CopySelection);
    copy->setEnabled(anchor_ != cursor_);
    menu.addAction(tr("Seleziona tutto"), this, &TextView::SelectAll);
    // exec() returns only when the menu has closed, so the menu can live on the stack. Events go
    // on being handled meanwhile, so timers still fire.
    menu.exec(event->globalPos());
}

}  // namespace ciarlotto_ui
