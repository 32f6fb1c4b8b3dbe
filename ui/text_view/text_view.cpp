#include "ui/text_view/text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text_view/byte_mime_data.h"
#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/document/decoded_text.h"
#include "ui/text_view/text_view_accessible.h"

namespace ciarlotto_ui {

namespace {

constexpr int kMargin = 3;
// Bytes laid out at once before the rest is left to slices between events: about 10 ms.
constexpr std::size_t kLayoutSlice = std::size_t{2} << 20;
// A screen reader is told the first this many characters of a text replaced or removed whole;
// it reads the rest when it asks.
constexpr std::int64_t kAnnouncedAtMost = std::int64_t{1} << 20;

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

}  // namespace

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent),
      own_(std::make_shared<std::string>()),
      glyphs_(FixedPitchFont()) {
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
    Relayout();
}

std::string_view TextView::Bytes() const {
    return shared_ ? std::string_view(*shared_) : std::string_view(*own_);
}

void TextView::SetBytes(std::shared_ptr<const std::string> bytes) {
    AnnounceRemoval();
    shared_ = std::move(bytes);
    own_ = std::make_shared<std::string>();
    offsets_.Reset();
    selection_ = {};
    following_ = false;
    Relayout();
    verticalScrollBar()->setValue(0);
    AnnounceInsertion();
}

void TextView::Clear() {
    AnnounceRemoval();
    shared_.reset();
    if (own_.use_count() > 1) {
        own_ = std::make_shared<std::string>();  // the clipboard keeps the old text
    } else {
        own_->clear();
    }
    offsets_.Reset();
    announced_ = 0;
    selection_ = {};
    following_ = true;
    Relayout();
}

void TextView::Append(unsigned char byte) {
    own_->push_back(static_cast<char>(byte));
    if (!layOutLater_.isActive()) layout_.Extend(*own_, false);
    ScheduleFrame();
}

void TextView::FinishAppends() {
    CompleteLayout();
    frame_.stop();
    ShowFrame();
    AnnounceAppends(true);
    viewport()->repaint();
}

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

QString TextView::TextOf(std::int64_t from, std::int64_t to) const {
    const auto size = static_cast<std::int64_t>(Bytes().size());
    from = std::clamp<std::int64_t>(from, 0, size);
    to = std::clamp<std::int64_t>(to, from, size);
    QString text;
    AppendDecoded(
        Bytes().substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)), text);
    return text;
}

QString TextView::SelectedText() const {
    return TextOf(selection_.Start(), selection_.End());
}

void TextView::SelectAll() {
    Select(0, static_cast<std::int64_t>(Bytes().size()));
}

void TextView::Select(std::int64_t anchor, std::int64_t cursor) {
    const auto size = static_cast<std::int64_t>(Bytes().size());
    selection_.anchor = std::clamp<std::int64_t>(anchor, 0, size);
    selection_.cursor = std::clamp<std::int64_t>(cursor, 0, size);
    AnnounceSelection();
    viewport()->update();
}

void TextView::CopySelection() const {
    if (!selection_.Has()) return;
    const std::shared_ptr<const std::string> bytes =
        shared_ ? shared_ : std::shared_ptr<const std::string>(own_);
    QApplication::clipboard()->setMimeData(
        new BytesMimeData(bytes, static_cast<std::size_t>(selection_.Start()),
                          static_cast<std::size_t>(selection_.End())));
}

void TextView::SetSelectionClipboard() const {
    QClipboard* clipboard = QApplication::clipboard();
    if (!selection_.Has() || !clipboard->supportsSelection()) return;
    const std::shared_ptr<const std::string> bytes =
        shared_ ? shared_ : std::shared_ptr<const std::string>(own_);
    clipboard->setMimeData(new BytesMimeData(bytes, static_cast<std::size_t>(selection_.Start()),
                                             static_cast<std::size_t>(selection_.End())),
                           QClipboard::Selection);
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
    layout_.Reset(ColumnsFor(viewport()->width()));
    layout_.Extend(Bytes(), shared_ != nullptr, kLayoutSlice);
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

std::pair<std::int64_t, std::int64_t> TextView::LineBytes(std::int64_t offset) {
    if (offset >= layout_.LaidOut()) {
        layout_.Extend(Bytes(), shared_ != nullptr,
                       static_cast<std::size_t>(offset - layout_.LaidOut() + 1));
        SyncScrollBar();
    }
    const std::size_t line = layout_.LineOf(offset);
    return {layout_.LineStart(line), layout_.LineEnd(line)};
}

void TextView::ScheduleFrame() {
    if (!frame_.isActive()) frame_.start();
}

void TextView::ShowFrame() {
    const bool follow = following_;
    SyncScrollBar();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    AnnounceAppends(false);
    viewport()->update();
}

void TextView::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleLines();
    const int lines = ClampToInt(static_cast<std::int64_t>(layout_.LineCount()));
    bar->setRange(0, std::max(0, lines - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

bool TextView::AtEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TextView::scrollContentsBy(int, int) {
    following_ = AtEnd();
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (ColumnsFor(viewport()->width()) == layout_.Columns()) {
        SyncScrollBar();
        return;
    }
    const std::int64_t top = layout_.LineStart(static_cast<std::size_t>(FirstVisibleLine()));
    const bool follow = following_;
    Relayout();
    verticalScrollBar()->setValue(follow
                                      ? verticalScrollBar()->maximum()
                                      : ClampToInt(static_cast<std::int64_t>(layout_.LineOf(top))));
}

bool TextView::event(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        glyphs_ = CellGlyphs(font());
        plain_ = highlighted_ = {};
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
    const std::string_view bytes = Bytes();
    const auto first = static_cast<std::size_t>(FirstVisibleLine());
    const std::size_t last =
        std::min(layout_.LineCount(), first + static_cast<std::size_t>(VisibleLines()) + 1);
    const qreal cell = glyphs_.CellWidth();
    const int lineHeight = glyphs_.LineHeight();
    const QPalette& colours = palette();

    plain_.Clear();
    highlighted_.Clear();
    for (std::size_t line = first; line < last; ++line) {
        const int top = static_cast<int>(line - first) * lineHeight;
        const int baseline = top + glyphs_.Ascent();
        int selectedFrom = -1, selectedTo = -1;
        layout_.ForEachCharacter(
            bytes, line, [&](std::int64_t offset, int, int column, int width, char32_t character) {
                const bool selected = selection_.Contains(offset);
                if (selected) {
                    if (selectedFrom < 0) selectedFrom = column;
                    selectedTo = column + width;
                }
                if (character == U'\t' || character == U' ') return;
                glyphs_.Add(selected ? highlighted_ : plain_, character, width,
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
        const QRect caret = CharacterRect(selection_.cursor);
        if (!caret.isEmpty()) {
            painter.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()),
                             colours.color(QPalette::Text));
        }
    }
}

QRect TextView::CharacterRect(std::int64_t offset) const {
    if (offset > layout_.LaidOut() || (offset == layout_.LaidOut() && !LayoutComplete())) {
        return {};
    }
    const std::size_t line = layout_.LineOf(offset);
    int column = 0, width = 1;
    bool found = false;
    layout_.ForEachCharacter(Bytes(), line,
                             [&](std::int64_t at, int, int start, int cells, char32_t) {
                                 if (found) return;
                                 if (at == offset) {
                                     column = start;
                                     width = cells;
                                     found = true;
                                 } else if (at < offset) {
                                     column = start + cells;
                                 }
                             });
    const qreal cell = glyphs_.CellWidth();
    const int top = (static_cast<int>(line) - FirstVisibleLine()) * glyphs_.LineHeight();
    return QRectF(kMargin + column * cell, top, width * cell, glyphs_.LineHeight()).toAlignedRect();
}

std::int64_t TextView::OffsetInLine(std::size_t line, qreal column) const {
    const std::string_view bytes = Bytes();
    std::int64_t found = -1;
    std::int64_t after = layout_.LineStart(line);
    layout_.ForEachCharacter(bytes, line,
                             [&](std::int64_t offset, int length, int start, int width, char32_t) {
                                 if (found < 0 && column < start + width / 2.0) found = offset;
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
                                 if (at < offset) column = start + width;
                             });
    return column;
}

std::int64_t TextView::OffsetAt(QPoint point) const {
    const std::int64_t line = static_cast<std::int64_t>(FirstVisibleLine()) +
                              std::max(0, point.y()) / glyphs_.LineHeight();
    if (line >= static_cast<std::int64_t>(layout_.LineCount())) return layout_.LaidOut();
    const qreal column = std::max(0, point.x() - kMargin) / glyphs_.CellWidth();
    return OffsetInLine(static_cast<std::size_t>(line), column);
}

std::int64_t TextView::StepCharacter(std::int64_t offset, int direction) const {
    const std::string_view bytes = Bytes();
    const auto size = static_cast<std::int64_t>(bytes.size());
    const auto at = static_cast<std::size_t>(offset);
    if (direction > 0) {
        if (offset >= size) return size;
        if (bytes.substr(at, 2) == "\r\n") return offset + 2;
        return offset + DecodeAt(bytes, at).length;
    }
    if (offset <= 0) return 0;
    if (offset >= 2 && bytes.substr(at - 2, 2) == "\r\n") return offset - 2;
    return static_cast<std::int64_t>(CharacterStartBefore(bytes, at));
}

void TextView::EnsureVisible(std::int64_t offset) {
    const int line = ClampToInt(static_cast<std::int64_t>(layout_.LineOf(offset)));
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value()) bar->setValue(line);
    if (line >= bar->value() + VisibleLines()) bar->setValue(line - VisibleLines() + 1);
}

void TextView::MoveCursor(std::int64_t offset, bool select) {
    selection_.MoveTo(
        std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(Bytes().size())), select);
    EnsureVisible(selection_.cursor);
    AnnounceSelection();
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
    if (point.y() < 0) bar->setValue(bar->value() - 1);
    if (point.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    selection_.MoveTo(OffsetAt(point), true);
    viewport()->update();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        AnnounceSelection();
        SetSelectionClipboard();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A word: the bytes around the click up to spaces and line breaks.
    const std::string_view bytes = Bytes();
    const auto isBreak = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::int64_t from = OffsetAt(event->position().toPoint());
    std::int64_t to = from;
    while (from > 0 && !isBreak(bytes[static_cast<std::size_t>(from - 1)])) --from;
    while (to < static_cast<std::int64_t>(bytes.size()) &&
           !isBreak(bytes[static_cast<std::size_t>(to)]))
        ++to;
    Select(from, to);
    SetSelectionClipboard();
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool whole = event->modifiers() & Qt::ControlModifier;
    const std::int64_t cursor = selection_.cursor;
    const std::size_t line = layout_.LineOf(cursor);
    const auto lineMoved = [&](std::int64_t lines) {
        const auto target =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(line) + lines, 0,
                                     static_cast<std::int64_t>(layout_.LineCount()) - 1);
        return OffsetInLine(static_cast<std::size_t>(target), ColumnOf(cursor));
    };
    switch (event->key()) {
        case Qt::Key_Left:
            return MoveCursor(StepCharacter(cursor, -1), select);
        case Qt::Key_Right:
            return MoveCursor(StepCharacter(cursor, 1), select);
        case Qt::Key_Up:
            return MoveCursor(lineMoved(-1), select);
        case Qt::Key_Down:
            return MoveCursor(lineMoved(1), select);
        case Qt::Key_PageUp:
            return MoveCursor(lineMoved(-VisibleLines()), select);
        case Qt::Key_PageDown:
            return MoveCursor(lineMoved(VisibleLines()), select);
        case Qt::Key_Home:
            return MoveCursor(whole ? 0 : layout_.LineStart(line), select);
        case Qt::Key_End:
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
    copy->setEnabled(selection_.Has());
    menu.addAction(tr("Seleziona tutto"), this, &TextView::SelectAll);
    // What the window adds to the box (addAction) follows the box's own entries.
    if (!actions().isEmpty()) {
        menu.addSeparator();
        menu.addActions(actions());
    }
    menu.exec(event->globalPos());
}

std::int64_t TextView::CharacterOf(std::int64_t offset) const {
    return offsets_.CharacterOf(Bytes(), offset);
}

std::int64_t TextView::ByteOf(std::int64_t character) const {
    return offsets_.ByteOf(Bytes(), character);
}

std::int64_t TextView::CharacterCount() const {
    return offsets_.Count(Bytes());
}

void TextView::AnnounceAppends(bool final) {
    const std::string_view bytes = Bytes();
    if (shared_ || announced_ >= bytes.size()) return;
    if (!QAccessible::isActive()) {
        announced_ = bytes.size();
        return;
    }
    // Whole characters only: one whose last bytes have not come yet is told of when they have.
    std::size_t end = announced_;
    while (end < bytes.size()) {
        const int length = DecodeAt(bytes, end, final).length;
        if (length == 0) break;
        end += static_cast<std::size_t>(length);
    }
    if (end == announced_) return;
    const auto from = static_cast<std::int64_t>(announced_);
    QAccessibleTextInsertEvent inserted(this, ClampToInt(CharacterOf(from)),
                                        TextOf(from, static_cast<std::int64_t>(end)));
    announced_ = end;
    QAccessible::updateAccessibility(&inserted);
}

void TextView::AnnounceRemoval() {
    if (!QAccessible::isActive() || Bytes().empty()) return;
    // The stock boxes tell the number of characters removed, not what they were.
    const std::int64_t count = std::min(CharacterCount(), kAnnouncedAtMost);
    QAccessibleTextRemoveEvent removed(this, 0, QString(static_cast<qsizetype>(count), u' '));
    QAccessible::updateAccessibility(&removed);
}

void TextView::AnnounceInsertion() {
    if (!QAccessible::isActive() || Bytes().empty()) return;
    QAccessibleTextInsertEvent inserted(this, 0, TextOf(0, ByteOf(kAnnouncedAtMost)));
    QAccessible::updateAccessibility(&inserted);
}

void TextView::AnnounceSelection() {
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent moved(this, ClampToInt(CharacterOf(selection_.cursor)));
    QAccessible::updateAccessibility(&moved);
    const int start = ClampToInt(CharacterOf(selection_.Start()));
    const int end = selection_.Has() ? ClampToInt(CharacterOf(selection_.End())) : start;
    QAccessibleTextSelectionEvent selected(this, start, end);
    QAccessible::updateAccessibility(&selected);
}

}  // namespace ciarlotto_ui
