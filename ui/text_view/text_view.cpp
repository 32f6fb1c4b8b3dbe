#include "ui/text_view/text_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <algorithm>
#include <limits>

#include "ui/text_view/byte_mime_data.h"
#include "ui/text_view/document/clamp.h"

namespace ciarlotto_ui {

namespace {

constexpr int kMargin = 3;
// Bytes laid out at once before the rest is left to slices between events: about 10 ms.
constexpr std::size_t kLayoutSlice = std::size_t{2} << 20;

QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    return font;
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
    following_ = true;
    Relayout();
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
    layOutLater_.stop();
    SyncScrollBar();
}

bool TextView::LayoutComplete() const {
    return !layOutLater_.isActive() && document_.LayoutComplete();
}

QString TextView::SelectedText() const {
    return document_.TextOf(cursor_.Current().Start(), cursor_.Current().End());
}

void TextView::Offer(QClipboard::Mode mode) const {
    const Selection& selection = cursor_.Current();
    QClipboard* clipboard = QApplication::clipboard();
    if (!selection.Has()) return;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    clipboard->setMimeData(
        new BytesMimeData(document_.Share(), static_cast<std::size_t>(selection.Start()),
                          static_cast<std::size_t>(selection.End())),
        mode);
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
    document_.Relayout(ColumnsFor(viewport()->width()), kLayoutSlice);
    if (document_.LayoutWaiting()) {
        layOutLater_.start();
    } else {
        layOutLater_.stop();
    }
    SyncScrollBar();
    viewport()->update();
}

void TextView::LayOutSlice() {
    document_.LayOutMore(kLayoutSlice);
    if (!document_.LayoutWaiting()) layOutLater_.stop();
    ScheduleFrame();
}

void TextView::ScheduleFrame() {
    if (!frame_.isActive()) frame_.start();
}

void TextView::ShowFrame() {
    const bool follow = following_;
    SyncScrollBar();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    announcer_.Appended(false);
    viewport()->update();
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
    following_ = AtEnd();
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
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
        int selectedFrom = -1, selectedTo = -1;
        lines.ForEachCharacter(
            bytes, line, [&](std::int64_t offset, int, int column, int width, char32_t character) {
                const bool selected = selection.Contains(offset);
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
        const QRect caret = CharacterRect(selection.cursor);
        if (!caret.isEmpty()) {
            painter.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()),
                             colours.color(QPalette::Text));
        }
    }
}

QRect TextView::CharacterRect(std::int64_t offset) const {
    const LineLayout& lines = document_.Lines();
    if (offset > lines.LaidOut() || (offset == lines.LaidOut() && !LayoutComplete())) return {};
    const std::size_t line = lines.LineOf(offset);
    int column = 0, width = 1;
    bool found = false;
    lines.ForEachCharacter(Bytes(), line,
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
    const LineLayout& lines = document_.Lines();
    std::int64_t found = -1;
    std::int64_t after = lines.LineStart(line);
    lines.ForEachCharacter(Bytes(), line,
                           [&](std::int64_t offset, int length, int start, int width, char32_t) {
                               if (found < 0 && column < start + width / 2.0) found = offset;
                               after = offset + length;
                           });
    if (found >= 0) return found;
    // Past the last character: before the line break, or at the wrap point.
    return after;
}

int TextView::ColumnOf(std::int64_t offset) const {
    const LineLayout& lines = document_.Lines();
    int column = 0;
    lines.ForEachCharacter(Bytes(), lines.LineOf(offset),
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

void TextView::EnsureVisible(std::int64_t offset) {
    const int line = ClampToInt(static_cast<std::int64_t>(document_.Lines().LineOf(offset)));
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value()) bar->setValue(line);
    if (line >= bar->value() + VisibleLines()) bar->setValue(line - VisibleLines() + 1);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        cursor_.MoveTo(OffsetAt(event->position().toPoint()),
                       event->modifiers() & Qt::ShiftModifier);
        EnsureVisible(cursor_.Position());
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    QScrollBar* bar = verticalScrollBar();
    if (point.y() < 0) bar->setValue(bar->value() - 1);
    if (point.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    cursor_.MoveTo(OffsetAt(point), true);
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Offer(QClipboard::Selection);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    cursor_.Select(document_.WordAround(OffsetAt(event->position().toPoint())));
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
            to = document_.StepCharacter(cursor, -1);
            break;
        case Qt::Key_Right:
            to = document_.StepCharacter(cursor, 1);
            break;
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
            to = whole ? document_.Size() : OffsetInLine(line, std::numeric_limits<int>::max());
            break;
        default:
            return QAbstractScrollArea::keyPressEvent(event);  // never edits: nothing else is taken
    }
    cursor_.MoveTo(to, select);
    EnsureVisible(cursor_.Position());
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copia"), this, &TextView::CopySelection);
    copy->setEnabled(cursor_.Current().Has());
    menu.addAction(tr("Seleziona tutto"), this, &TextView::SelectAll);
    menu.exec(event->globalPos());
}

}  // namespace ciarlotto_ui
