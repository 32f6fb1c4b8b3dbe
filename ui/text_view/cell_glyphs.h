#pragma once

// The glyphs of the text boxes on a grid of equal cells. Each character is shaped once, alone, in
// the box's fixed-pitch face or whichever face Qt falls back to for it, and then always drawn at
// the left edge of its own cells: the characters stand exactly where the layout counted them,
// and a glyph wider than its cells is narrowed to fit them.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QVector>
#include <unordered_map>
#include <vector>

class QPainter;

namespace ciarlotto_ui {

class CellGlyphs {
  public:
    explicit CellGlyphs(const QFont& font);

    /// The width of one cell: the advance of the fixed-pitch face, fractions included.
    qreal CellWidth() const { return cellWidth_; }
    int LineHeight() const { return lineHeight_; }
    int Ascent() const { return ascent_; }

    /// Glyphs gathered for one colour, to be drawn together.
    class Batch {
      public:
        void Clear();

      private:
        friend class CellGlyphs;
        struct Run {
            QVector<quint32> glyphs;
            QVector<QPointF> positions;
        };
        struct Narrowed {
            int face;
            quint32 glyph;
            QPointF at;
            qreal scale;
        };
        std::vector<Run> runs_;  // one a face
        std::vector<Narrowed> narrowed_;
    };

    /// Adds `character`, taking `columns` cells whose left edge on the baseline is `cell`.
    void Add(Batch& batch, char32_t character, int columns, QPointF cell);
    /// Draws what `batch` holds in `colour`.
    void Draw(QPainter& painter, const Batch& batch, const QColor& colour) const;

  private:
    struct Glyph {
        int face;
        quint32 index;
        QPointF offset;  // from the pen position on the baseline
    };
    struct Shape {
        std::vector<Glyph> glyphs;
        qreal advance = 0;
    };
    const Shape& ShapeOf(char32_t character);
    int FaceOf(const QRawFont& face);

    QFont font_;
    qreal cellWidth_ = 8;
    int lineHeight_ = 16;
    int ascent_ = 12;
    std::vector<QRawFont> faces_;
    std::unordered_map<char32_t, Shape> shapes_;
};

}  // namespace ciarlotto_ui
