#pragma once

// A read-only text box for texts of any size: it holds the bytes themselves (sharing a loaded
// text, or its own growing output), lays out lines incrementally and paints only what is visible,
// at most once per screen frame. Keyboard, mouse selection, copying and a screen reader's text
// interface work as in the stock multi-line box.

#include <QAbstractScrollArea>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>

#include "ui/text_view/cell_glyphs.h"
#include "ui/text_view/document/character_offsets.h"
#include "ui/text_view/document/line_layout.h"
#include "ui/text_view/document/selection.h"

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

    std::string_view Bytes() const;
    /// The whole text as shown (line breaks as they are). O(N); for checking.
    QString Text() const;
    /// The text of bytes [from, to), which start and end on characters.
    QString TextOf(std::int64_t from, std::int64_t to) const;
    QString SelectedText() const;
    void SelectAll();
    /// Puts the selection on bytes [anchor, cursor) (or the other way round), within the text.
    void Select(std::int64_t anchor, std::int64_t cursor);
    const ciarlotto_ui::Selection& CurrentSelection() const { return selection_; }
    /// Hands the selection to the clipboard, sharing the bytes: O(1), whatever its size.
    void CopySelection() const;

    /// Lays out whatever is still waiting, at once.
    void CompleteLayout();
    bool LayoutComplete() const;
    std::size_t LineCount() const { return layout_.LineCount(); }
    int FirstVisibleLine() const;
    int VisibleLines() const;
    /// The display line that holds byte `offset` as [start, end) bytes, its line break included;
    /// lays the text out that far first.
    std::pair<std::int64_t, std::int64_t> LineBytes(std::int64_t offset);

    /// Where the character at byte `offset` is drawn, in viewport coordinates; the place just
    /// after a line's last character for a line break or the end. Empty while not laid out.
    QRect CharacterRect(std::int64_t offset) const;
    /// The byte at which a click at `point` (viewport coordinates) puts the cursor.
    std::int64_t OffsetAt(QPoint point) const;
    /// Scrolls so that the line of byte `offset` shows.
    void EnsureVisible(std::int64_t offset);

    /// Character offsets (UTF-16 code units of the text as shown) against bytes.
    std::int64_t CharacterOf(std::int64_t offset) const;
    std::int64_t ByteOf(std::int64_t character) const;
    std::int64_t CharacterCount() const;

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
    void SyncScrollBar();
    bool AtEnd() const;
    int ColumnsFor(int viewportWidth) const;
    void MoveCursor(std::int64_t offset, bool select);
    std::int64_t StepCharacter(std::int64_t offset, int direction) const;
    std::int64_t OffsetInLine(std::size_t line, qreal column) const;
    int ColumnOf(std::int64_t offset) const;
    void PaintFocusFrame();
    void SetSelectionClipboard() const;
    // Screen readers: what changed since they were last told.
    void AnnounceAppends(bool final);
    void AnnounceRemoval();
    void AnnounceInsertion();
    void AnnounceSelection();

    std::shared_ptr<const std::string> shared_;  // a loaded text, or null
    // Appended output; a copy on the clipboard shares it, so a Clear starts a new one.
    std::shared_ptr<std::string> own_;
    LineLayout layout_;
    mutable CharacterOffsets offsets_;
    CellGlyphs glyphs_;
    CellGlyphs::Batch plain_, highlighted_;
    QTimer frame_;        // one repaint per screen frame while appends come in
    QTimer layOutLater_;  // slices of a long layout between events
    bool following_ = true;
    ciarlotto_ui::Selection selection_;
    std::size_t announced_ = 0;  // bytes screen readers have been told of
};

}  // namespace ciarlotto_ui
