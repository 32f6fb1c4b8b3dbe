/*
 * Turns characters into positioned glyphs and paints them grouped by font face. Add looks up or
 * builds a character's shape and puts its glyphs into a batch, either in the run of their face or,
 * when too wide, in a separate list with a scale. Draw then paints the runs first and the narrowed
 * glyphs after them. Batches refer to faces by their index in faces_, so a batch must be drawn by
 * the object that filled it.
 */
#include "ui/text_view/cell_glyphs.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "ui/text_view/document/decoded_text.h"

namespace ciarlotto_ui {

namespace {

// Shapes kept at most: a text of every character there is must not hold them all.
constexpr std::size_t kMostShapes = 4096;

}  // namespace

CellGlyphs::CellGlyphs(const QFont& font) : font_(font) {
    const QFontMetrics metrics(font_);
    lineHeight_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
    // ShapeOf leaves cellWidth_ unread, so it can already be used here to measure the cell.
    cellWidth_ = std::max<qreal>(1, ShapeOf(U'M').advance);
}

// Empties the runs but keeps their slots, since a slot's index is its face number.
void CellGlyphs::Batch::Clear() {
    for (Run& run : runs_) {
        run.glyphs.clear();
        run.positions.clear();
    }
    narrowed_.clear();
}

int CellGlyphs::FaceOf(const QRawFont& face) {
    const auto found = std::find(faces_.begin(), faces_.end(), face);
    if (found != faces_.end()) return static_cast<int>(found - faces_.begin());
    faces_.push_back(face);
    return static_cast<int>(faces_.size()) - 1;
}

const CellGlyphs::Shape& CellGlyphs::ShapeOf(char32_t character) {
    const auto known = shapes_.find(character);
    if (known != shapes_.end()) return known->second;
    // Clearing ends every reference returned earlier, so a shape must be used before the next is
    // asked for. faces_ stays, which keeps the face numbers in filled batches valid.
    if (shapes_.size() >= kMostShapes) shapes_.clear();

    QString text;
    AppendCharacter(character, text);
    QTextLayout layout(text, font_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shape shape;
    shape.advance = line.horizontalAdvance();
    if (character != U' ' && character != U'\t') {
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const int face = FaceOf(run.rawFont());
            const QVector<quint32> indexes = run.glyphIndexes();
            const QVector<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                // Layout positions count from the top of the line; subtracting the ascent makes
                // them relative to the baseline.
                shape.glyphs.push_back(
                    {face, indexes[i], positions[i] - QPointF(0, line.ascent())});
            }
        }
    }
    return shapes_.emplace(character, std::move(shape)).first->second;
}

void CellGlyphs::Add(Batch& batch, char32_t character, int columns, QPointF cell) {
    const Shape& shape = ShapeOf(character);
    const qreal room = columns * cellWidth_;
    // Must follow ShapeOf, which may have just added a face.
    if (batch.runs_.size() < faces_.size()) batch.runs_.resize(faces_.size());
    // The 0.01 keeps rounding from narrowing a glyph that fits. With cells 8 wide, an advance of
    // 20 in two columns gives 16 / 20 = 0.8, and an x offset of 5 becomes 4.
    if (shape.advance > room + 0.01) {
        const qreal scale = room / shape.advance;
        for (const Glyph& glyph : shape.glyphs) {
            batch.narrowed_.push_back({glyph.face, glyph.index,
                                       cell + QPointF(glyph.offset.x() * scale, glyph.offset.y()),
                                       scale});
        }
        return;
    }
    // A glyph narrower than its cells (a wide character shown in a narrow face) is centred.
    const qreal indent = columns > 1 ? (room - shape.advance) / 2 : 0;
    for (const Glyph& glyph : shape.glyphs) {
        Batch::Run& run = batch.runs_[static_cast<std::size_t>(glyph.face)];
        run.glyphs.append(glyph.index);
        run.positions.append(cell + glyph.offset + QPointF(indent, 0));
    }
}

void CellGlyphs::Draw(QPainter& painter, const Batch& batch, const QColor& colour) const {
    painter.setPen(colour);
    QGlyphRun run;
    for (std::size_t face = 0; face < batch.runs_.size(); ++face) {
        const Batch::Run& glyphs = batch.runs_[face];
        if (glyphs.glyphs.isEmpty()) continue;
        run.setRawFont(faces_[face]);
        run.setGlyphIndexes(glyphs.glyphs);
        run.setPositions(glyphs.positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    for (const Batch::Narrowed& glyph : batch.narrowed_) {
        painter.save();
        // Moving the origin to the glyph before scaling keeps its left edge in place while its
        // width shrinks.
        painter.translate(glyph.at);
        painter.scale(glyph.scale, 1);
        run.setRawFont(faces_[static_cast<std::size_t>(glyph.face)]);
        run.setGlyphIndexes({glyph.glyph});
        run.setPositions({QPointF(0, 0)});
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.restore();
    }
}

}  // namespace ciarlotto_ui
