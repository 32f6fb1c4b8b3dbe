#pragma once

// A read-only text box for texts of any size: it holds the bytes themselves (sharing a loaded
// text, or its own growing output), lays out lines incrementally and paints only what is visible,
// at most once per screen frame.

#include <QAbstractScrollArea>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>

#include "ui/line_layout.h"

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
    /// The whole text as shown (line breaks as they are). O(N); for copying and checking.
    QString Text() const;
    QString SelectedText() const;
    void SelectAll();
    void CopySelection() const;

    /// Lays out whatever is still waiting, at once.
    void CompleteLayout();
    bool LayoutComplete() const;
    std::size_t LineCount() const { return layout_.LineCount(); }
    int FirstVisibleLine() const;
    int VisibleLines() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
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
    std::int64_t OffsetAt(QPoint point) const;
    void MoveCursor(std::int64_t offset, bool select);
    void EnsureVisible(std::int64_t offset);
    std::int64_t StepCharacter(std::int64_t offset, int direction) const;
    std::int64_t OffsetInLine(std::size_t line, int column) const;
    int ColumnOf(std::int64_t offset) const;

    std::shared_ptr<const std::string> shared_;  // a loaded text, or null
    std::string own_;                            // appended output
    LineLayout layout_;
    QTimer frame_;        // one repaint per screen frame while appends come in
    QTimer layOutLater_;  // slices of a long layout between events
    bool following_ = true;
    std::int64_t anchor_ = 0;
    std::int64_t cursor_ = 0;
    int charWidth_ = 8;
    int lineHeight_ = 16;
};

}  // namespace ciarlotto_ui
