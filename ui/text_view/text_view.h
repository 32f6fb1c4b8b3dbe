#pragma once

// A read-only text box for texts of any size, in four parts: the document (the bytes, shared
// with a loaded text or grown by appends, their characters and lines), the cursor with its moves
// and selection over it, the renderer that paints the visible lines and finds what is under a
// point, and this widget, which only takes keyboard and mouse as the stock multi-line box does
// and hands them on, repaints at most once per screen frame and lays out long texts in slices
// between events.

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>

#include "ui/text_view/document/text_document.h"
#include "ui/text_view/shown_lines.h"
#include "ui/text_view/text_cursor.h"
#include "ui/text_view/text_renderer.h"
#include "ui/text_view/text_view_accessible.h"

class QMimeData;

namespace ciarlotto_ui {

class TextView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit TextView(QWidget* parent = nullptr);

    /// Shows `bytes` without copying them; long texts are laid out in slices between events.
    void SetBytes(std::shared_ptr<const std::string> bytes);
    /// Empties the box, ready for appends.
    void Clear();
    /// Adds one byte at the end. O(1); the screen catches up at the next frame.
    void Append(unsigned char byte);
    /// Shows at once everything appended, an unfinished UTF-8 character as single bytes.
    void FinishAppends();

    const TextDocument& Document() const { return document_; }
    TextDocument& Document() { return document_; }
    TextCursor& Cursor() { return cursor_; }
    const TextCursor& Cursor() const { return cursor_; }
    std::string_view Bytes() const { return document_.Bytes(); }
    /// The whole text, its own characters, as it is copied. O(N); for checking.
    QString Text() const { return document_.Text(); }
    QString SelectedText() const;
    /// Selects the whole text and offers it as the selection clipboard, as a mouse selection is.
    void SelectAll();
    /// Hands the selection to the clipboard, sharing the bytes: O(1), whatever its size.
    void CopySelection() const { Offer(QClipboard::Clipboard); }
    /// The selection as both clipboards are handed it (null for none): its bytes shared, its
    /// text decoded only when a paste asks. O(1).
    QMimeData* SelectionData() const;

    /// Lays out whatever is still waiting, at once.
    void CompleteLayout();
    bool LayoutComplete() const;
    std::size_t LineCount() const { return document_.Lines().LineCount(); }
    int FirstVisibleLine() const;
    int VisibleLines() const;

    /// Where the character at byte `offset` is drawn, in viewport coordinates; the place just
    /// after a line's last character for a line break or the end. Empty while not laid out.
    QRect CharacterRect(std::int64_t offset) const;
    /// The byte at which a click at `point` (viewport coordinates) puts the cursor.
    std::int64_t OffsetAt(QPoint point) const;
    /// The character drawn at `point`; where a click there puts the cursor when none is.
    std::int64_t CharacterAt(QPoint point) const;
    /// Scrolls so that the line of byte `offset` shows.
    void EnsureVisible(std::int64_t offset);
    /// Scrolls to the end and keeps it in sight as appends come (as after Clear), until the user
    /// clicks in the box or scrolls away from the end.
    void FollowEnd();
    bool FollowingEnd() const { return following_; }

  signals:
    /// Laying out stopped for want of memory: the box shows the lines laid out until then, and
    /// tries again at its next relayout (a new text, a new width).
    void LayoutOutOfMemory();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void Relayout();
    void LayOutSlice();
    void ScheduleFrame();
    void ShowFrame();
    void NoticeOutOfMemory();
    void SyncScrollBar();
    bool AtEnd() const;
    void CursorChanged();
    /// Moves the cursor as `move` does and shows where it went, offering a selection so made.
    void Go(TextCursor::Move move, bool extend);
    /// While a drag holds the pointer above or below the box: a line further each tick.
    void DragScroll();
    void PaintFocusFrame();
    /// Puts the selection on the clipboard or the selection clipboard, sharing the bytes.
    void Offer(QClipboard::Mode mode) const;

    TextDocument document_;
    ShownLines shown_{document_};
    TextCursor cursor_{document_, shown_};
    TextRenderer renderer_;
    QTimer frame_;        // one repaint per screen frame while appends come in
    QTimer layOutLater_;  // slices of a long layout, and of counting characters, between events
    bool following_ = true;
    QTimer dragScroll_;
    QPoint dragAt_;  // where the pointer is during a drag, in viewport coordinates
    bool dragging_ = false;
    QElapsedTimer sinceDoubleClick_;  // a press soon after a double click is a triple click
    bool toldOutOfMemory_ = false;
    TextViewAnnouncer announcer_{this};
};

}  // namespace ciarlotto_ui
