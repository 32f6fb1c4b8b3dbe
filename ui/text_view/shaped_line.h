#pragma once

// A line whose characters combine, join, run right to left or are wide, shaped by Qt's text
// layout as a stock text box shapes it and then set on the cell grid: each cluster (a letter with
// its accents) in the cells the line layout counted for it, the clusters in the order the bidi
// algorithm shows them (Hebrew and Arabic from the right, a line that starts right to left against
// the right edge), Arabic letters in their joining forms.
//
// A stretch of such text, the letters of shaped scripts and wide characters with the spaces
// between them and the punctuation against them, is drawn whole at the spacing Qt gives it, against
// the side of its cells the line starts from (narrowed to them when wider): its letters join, and
// its punctuation and wide characters stand tight, as in a stock box, rather than one to a cell
// with gaps between. Each character of a stretch is hit and highlighted where Qt drew it. Lines
// of other characters go straight to CellGlyphs, which is faster; this is only for the visible
// lines that need it.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/text_view/document/line_layout.h"

class QPainter;
class QPalette;

namespace ciarlotto_ui {

class ShapedLine {
  public:
    /// Whether a line with `character` in it needs this layout.
    static bool Needed(char32_t character);

    /// Shapes `line` of `lines` in `font` for cells `cellWidth` pixels wide.
    ShapedLine(const LineLayout& lines, std::size_t line, const QFont& font, qreal cellWidth);

    std::int64_t Start() const { return start_; }
    std::int64_t End() const { return end_; }

    /// Draws the line with its left edge at `origin.x()` and its baseline at `origin.y()`, rows
    /// `lineHeight` high from `top`, bytes [selectedFrom, selectedTo) highlighted.
    void Draw(QPainter& painter, QPointF origin, int top, int lineHeight, std::int64_t selectedFrom,
              std::int64_t selectedTo, const QPalette& colours) const;
    /// From the left edge of the line, the left and right of the cluster that holds byte
    /// `offset`; the place just after the last character for the end.
    std::pair<qreal, qreal> Extent(std::int64_t offset) const;
    /// The place between characters nearest to `x`, as a click puts the cursor.
    std::int64_t OffsetAt(qreal x) const;
    /// The character drawn at `x`, or -1.
    std::int64_t CharacterAt(qreal x) const;
    /// Whether the line runs right to left, as its first strong character does.
    bool RightToLeft() const { return rightToLeft_; }
    /// The place one cluster after `offset` (`direction` > 0) or before it, in the order of the
    /// bytes; -1 where that leaves the line's characters.
    std::int64_t Step(std::int64_t offset, int direction) const;

  private:
    // What a cluster is to a stretch drawn whole.
    enum class Kind {
        Letter,       // of a script shaped here, or wide: what a stretch is made of
        Punctuation,  // in a stretch where no space parts it from its letters
        Space,        // in a stretch where it stands between its letters
        Other,        // on the grid
    };
    struct Cluster {
        std::int64_t from, to;  // its bytes
        int column = 0;         // its first cell, left to right as shown
        int width = 0;          // in cells
        bool rightToLeft = false;
        Kind kind = Kind::Other;
        qreal inkLeft = 0, advance = 0;  // where Qt drew its glyphs, and how wide
        QList<QGlyphRun> glyphs;
        int ligatureOf = -1;              // the cluster whose glyph it shares, drawn there
        int inkColumn = 0, inkWidth = 0;  // the cells its glyphs fill, a ligature's partner's too
        int stretch = -1;                 // the stretch that draws it, or -1 on the grid
        qreal left = 0, right = 0;        // where it is hit and highlighted, from the line's edge
    };
    // Clusters drawn whole at Qt's spacing: Qt's x `inkLeft` drawn at `left`, widths times
    // `scale`.
    struct Stretch {
        qreal inkLeft = 0, left = 0, scale = 1;
    };
    const Cluster* ClusterOf(std::int64_t offset) const;
    // Finds the stretches among the clusters in the order shown, and sets where every cluster
    // stands.
    void SetStretches(const std::vector<std::size_t>& shown);
    // Makes clusters shown[first..last) a stretch; `place` is where each cluster is in `shown`.
    void SetStretch(const std::vector<std::size_t>& shown, const std::vector<std::size_t>& place,
                    std::size_t first, std::size_t last);

    std::int64_t start_, end_, charactersEnd_;
    qreal cell_;
    qreal ascent_ = 0;
    bool rightToLeft_ = false;       // the line's own direction
    int indent_ = 0;                 // cells left empty before the first cluster
    int used_ = 0;                   // cells the clusters take
    std::vector<Cluster> clusters_;  // in the order of the bytes
    std::vector<Stretch> stretches_;
};

}  // namespace ciarlotto_ui
