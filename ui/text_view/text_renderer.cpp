/*
 * Turns byte offsets and lines into pixels and back, and paints what a viewport shows. Paint goes
 * through the visible lines, lets shaped lines draw themselves and gathers the other characters
 * into two batches, one per text colour, drawn together at the end. The geometry methods use the
 * same margin, cell width and line height as the painting, so a click finds the character seen
 * there. The first visible line is handed in, and y 0 is its top.
 */
#include "ui/text_view/text_renderer.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "ui/text_view/document/byte_decoding.h"

namespace ciarlotto_ui {

namespace {

constexpr int kMargin = 3;

}  // namespace

TextRenderer::TextRenderer(const TextDocument& document, ShownLines& lines, const QFont& font)
    : document_(document), lines_(lines), glyphs_(font) {
    lines_.SetFace(font, glyphs_.CellWidth());
}

void TextRenderer::SetFont(const QFont& font) {
    glyphs_ = CellGlyphs(font);
    plain_ = highlighted_ = {};
    lines_.SetFace(font, glyphs_.CellWidth());
}

int TextRenderer::ColumnsFor(int viewportWidth) const {
    // A viewport 100 px wide leaves 94 px between the margins, which is 11.75 cells of 8 px, so 11
    // columns.
    return std::max(1, static_cast<int>((viewportWidth - 2 * kMargin) / glyphs_.CellWidth()));
}

int TextRenderer::LinesFor(int height) const {
    return std::max(1, height / glyphs_.LineHeight());
}

void TextRenderer::Paint(QPainter& painter, const Frame& frame, const QPalette& colours) {
    const LineLayout& lines = document_.Lines();
    const Selection& selection = frame.selection;
    // One line more than fits whole, for the part line at the bottom: 100 px at 16 px a line hold
    // 6, and the seventh shows its top 4 px.
    const std::size_t last = std::min(
        lines.LineCount(), frame.first + static_cast<std::size_t>(LinesFor(frame.height)) + 1);
    const qreal cell = glyphs_.CellWidth();
    const int lineHeight = glyphs_.LineHeight();

    plain_.Clear();
    highlighted_.Clear();
    for (std::size_t line = frame.first; line < last; ++line) {
        const int top = static_cast<int>(line - frame.first) * lineHeight;
        const int baseline = top + glyphs_.Ascent();
        if (const ShapedLine* shaped = lines_.Shaped(line)) {
            shaped->Draw(painter, QPointF(kMargin, baseline), top, lineHeight, selection.Start(),
                         selection.End(), colours);
            continue;
        }
        int selectedFrom = -1, selectedTo = -1;
        lines.ForEachCharacter(
            line, [&](std::int64_t offset, int, int column, int width, char32_t character) {
                // Noted before blanks are skipped, so that selected spaces and tabs are
                // highlighted though no glyph is added for them.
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
    // Drawn after the highlight rectangles of the grid lines, which would otherwise cover the
    // glyphs.
    glyphs_.Draw(painter, plain_, colours.color(QPalette::Text));
    glyphs_.Draw(painter, highlighted_, colours.color(QPalette::HighlightedText));

    if (frame.caret) {
        const QRect caret = CharacterRect(selection.cursor, frame.first);
        if (!caret.isEmpty()) {
            painter.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()),
                             colours.color(QPalette::Text));
        }
    }
}

QRect TextRenderer::CharacterRect(std::int64_t offset, std::size_t first) const {
    const LineLayout& lines = document_.Lines();
    const bool complete = !document_.LayoutWaiting() && document_.LayoutComplete();
    // The end of the laid out text has a settled place once the layout is complete; until then,
    // what stands there may still go to another line.
    if (offset > lines.LaidOut() || (offset == lines.LaidOut() && !complete)) return {};
    const int top =
        (static_cast<int>(lines.LineOf(offset)) - static_cast<int>(first)) * glyphs_.LineHeight();
    const auto [left, right] = lines_.Extent(offset);
    // A line break or the end has no width of its own and gets a cell's, so that its rectangle is
    // not empty and Paint draws the caret there.
    return QRectF(kMargin + left, top, right > left ? right - left : glyphs_.CellWidth(),
                  glyphs_.LineHeight())
        .toAlignedRect();
}

std::int64_t TextRenderer::LineAt(int y, std::size_t first) const {
    const std::int64_t line =
        static_cast<std::int64_t>(first) + std::max(0, y) / glyphs_.LineHeight();
    return line < static_cast<std::int64_t>(document_.Lines().LineCount()) ? line : -1;
}

std::int64_t TextRenderer::OffsetAt(QPoint point, std::size_t first) const {
    const std::int64_t line = LineAt(point.y(), first);
    if (line < 0) return document_.Lines().LaidOut();
    return lines_.OffsetNear(static_cast<std::size_t>(line), std::max(0, point.x() - kMargin));
}

std::int64_t TextRenderer::CharacterAt(QPoint point, std::size_t first) const {
    const std::int64_t line = LineAt(point.y(), first);
    if (line >= 0) {
        // Unlike in OffsetAt, x is not held to 0, so a point in the left margin stays outside the
        // text and falls back to the place of a click.
        const std::int64_t found =
            lines_.CharacterAt(static_cast<std::size_t>(line), point.x() - kMargin);
        if (found >= 0) return found;
    }
    return OffsetAt(point, first);
}

}  // namespace ciarlotto_ui
