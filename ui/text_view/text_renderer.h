#pragma once

// How a text box draws its lines and finds what is under a point: the visible lines on a grid of
// fixed-pitch cells (the lines that need it shaped by Qt), the selection and the caret, and the
// geometry of characters in viewport coordinates for clicks, the caret and screen readers. It
// holds no state of the box's own: the first visible line, the selection and the focus are
// handed in.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <cstdint>

#include "ui/text_view/cell_glyphs.h"
#include "ui/text_view/document/selection.h"
#include "ui/text_view/document/text_document.h"
#include "ui/text_view/shown_lines.h"

class QPainter;
class QPalette;

namespace ciarlotto_ui {

class TextRenderer {
  public:
    TextRenderer(const TextDocument& document, ShownLines& lines, const QFont& font);

    /// Draws in `font` from now on.
    void SetFont(const QFont& font);
    int LineHeight() const { return glyphs_.LineHeight(); }
    /// Whole cells only: the last character of a full line ends inside the margin.
    int ColumnsFor(int viewportWidth) const;
    /// Whole lines in a viewport `height` pixels high, at least one.
    int LinesFor(int height) const;

    /// What a frame shows: lines from `first` in a viewport `height` pixels high, the
    /// selection, and the caret where `caret` is set.
    struct Frame {
        std::size_t first = 0;
        int height = 0;
        Selection selection;
        bool caret = false;
    };
    /// Paints `frame` in `colours`.
    void Paint(QPainter& painter, const Frame& frame, const QPalette& colours);

    /// Where the character at byte `offset` is drawn, in viewport coordinates with line `first`
    /// at the top; the place just after a line's last character for a line break or the end.
    /// Empty while not laid out.
    QRect CharacterRect(std::int64_t offset, std::size_t first) const;
    /// The byte at which a click at `point` puts the cursor.
    std::int64_t OffsetAt(QPoint point, std::size_t first) const;
    /// The character drawn at `point`; where a click there puts the cursor when none is.
    std::int64_t CharacterAt(QPoint point, std::size_t first) const;

  private:
    // The line at `y`, or -1 below the last.
    std::int64_t LineAt(int y, std::size_t first) const;

    const TextDocument& document_;
    ShownLines& lines_;
    CellGlyphs glyphs_;
    CellGlyphs::Batch plain_, highlighted_;
};

}  // namespace ciarlotto_ui
