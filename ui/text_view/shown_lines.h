#pragma once

// Where the characters of a text box's lines stand, in pixels from the left edge of its text:
// read off the line layout's grid of cells, or, for a line whose characters need it
// (ShapedLine::Needed), from the line as Qt shapes it, a few such lines kept at hand. What the
// cursor (moves up and down, and left and right as shown) and the renderer (painting, hit-testing)
// both ask of a line.

#include <QFont>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/text_view/document/text_document.h"
#include "ui/text_view/shaped_line.h"

namespace ciarlotto_ui {

class ShownLines {
  public:
    explicit ShownLines(const TextDocument& document) : document_(document) {}

    /// The face lines are shaped in and the width of a cell; forgets the lines shaped.
    void SetFace(const QFont& font, qreal cellWidth);
    /// Forgets the lines shaped, for a new text or width.
    void Forget() { shaped_.clear(); }
    qreal CellWidth() const { return cellWidth_; }

    /// `line` shaped by Qt when its characters need it, else null (also when that finds no
    /// memory: the line is then drawn on the grid, character by character).
    const ShapedLine* Shaped(std::size_t line) const;
    /// The left and right of the character that holds byte `offset` (an empty extent just after
    /// the last character of its line for a line break or the end). O(a line).
    std::pair<qreal, qreal> Extent(std::int64_t offset) const;
    /// The place between the characters of `line` nearest to `x`, as a click there puts the
    /// cursor: past the last character, before the line break or at the wrap point.
    std::int64_t OffsetNear(std::size_t line, qreal x) const;
    /// The character of `line` drawn at `x`, or -1.
    std::int64_t CharacterAt(std::size_t line, qreal x) const;
    /// Just after the last character of `line`: before its line break, or at its wrap point.
    std::int64_t EndOfCharacters(std::size_t line) const;
    /// The place one character to the left (`direction` -1) or right (1) of `offset` as a stock
    /// box steps: a letter with its accents at a time, and on a line that runs right to left,
    /// left on through the text and right back.
    std::int64_t Step(std::int64_t offset, int direction) const;

  private:
    const TextDocument& document_;
    QFont font_;
    qreal cellWidth_ = 8;
    mutable std::vector<std::unique_ptr<ShapedLine>> shaped_;  // lines shown lately that need it
};

}  // namespace ciarlotto_ui
