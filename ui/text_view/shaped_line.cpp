#include "ui/text_view/shaped_line.h"

#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <numeric>

#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/document/decoded_text.h"

namespace ciarlotto_ui {

namespace {

bool IsRightToLeft(char32_t c) {
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL;
}

// The left and right of what `glyphs` draw; left past right for nothing.
std::pair<qreal, qreal> InkOf(const QList<QGlyphRun>& glyphs) {
    qreal left = std::numeric_limits<qreal>::max(), right = std::numeric_limits<qreal>::lowest();
    for (const QGlyphRun& run : glyphs) {
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype i = 0; i < positions.size(); ++i) {
            left = std::min(left, positions[i].x());
            right = std::max(right, positions[i].x() + advances[i].x());
        }
    }
    return {left, right};
}

}  // namespace

bool ShapedLine::Needed(char32_t c) {
    if (c < 0x0300) return false;
    // Hebrew, Arabic, Syriac, Thaana, N'Ko and the scripts of India and South-East Asia, whose
    // letters join or take marks; and their presentation forms.
    return LineLayout::IsZeroWidth(c) || (c >= 0x0590 && c < 0x1100) ||
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

ShapedLine::ShapedLine(const LineLayout& lines, std::size_t line, const QFont& font,
                       qreal cellWidth)
    : start_(lines.LineStart(line)),
      end_(lines.LineEnd(line)),
      charactersEnd_(start_),
      cell_(cellWidth) {
    // The characters as they are drawn, and where each UTF-16 unit's character starts.
    QString text;
    std::vector<std::int64_t> byteOf;
    std::vector<int> widths;     // of each character, at its first unit
    std::vector<bool> ofScript;  // whether it is a letter or mark of a script shaped here, likewise
    lines.ForEachCharacter(line, [&](std::int64_t offset, int length, int, int width, char32_t c) {
        widths.resize(static_cast<std::size_t>(text.size()), 0);
        widths.push_back(width);
        ofScript.resize(static_cast<std::size_t>(text.size()), false);
        ofScript.push_back(Needed(c) && !QChar::isSpace(c) && !QChar::isPunct(c));
        AppendCharacter(ShownCharacter(c), text);
        byteOf.resize(static_cast<std::size_t>(text.size()), offset);
        charactersEnd_ = offset + length;
    });
    byteOf.push_back(charactersEnd_);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    rightToLeft_ = text.isRightToLeft();
    option.setTextDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine shaped = layout.createLine();
    shaped.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    ascent_ = shaped.ascent();

    const int units = static_cast<int>(text.size());
    std::vector<bool> wordLetter;  // of each cluster
    for (int from = 0; from < units;) {
        const int to = std::max(from + 1, layout.nextCursorPosition(from));
        Cluster cluster;
        cluster.from = byteOf[static_cast<std::size_t>(from)];
        cluster.to = byteOf[static_cast<std::size_t>(std::min(to, units))];
        for (int unit = from; unit < to && unit < units; ++unit) {
            cluster.width += widths[static_cast<std::size_t>(unit)];
        }
        cluster.rightToLeft = IsRightToLeft(text.at(from).unicode());
        cluster.glyphs = shaped.glyphRuns(from, to - from);
        // Drawn as nothing though it is a letter, or as the same glyph as the one before.
        const bool shares = !clusters_.empty() &&
                            (cluster.glyphs.isEmpty() ? !text.at(from).isSpace()
                                                      : cluster.glyphs == clusters_.back().glyphs);
        if (shares) {
            // One glyph for both, a ligature such as lam-alef: drawn once, over the cells of both.
            cluster.glyphs.clear();
            cluster.ligatureOf = static_cast<int>(clusters_.size()) - 1;
            cluster.inkLeft = clusters_.back().inkLeft;
        } else {
            const auto [left, right] = InkOf(cluster.glyphs);
            cluster.inkLeft = left > right ? shaped.cursorToX(from) : left;  // a tab draws nothing
            cluster.advance = left > right ? 0 : right - left;
        }
        wordLetter.push_back(ofScript[static_cast<std::size_t>(from)] &&
                             (!cluster.glyphs.isEmpty() || cluster.ligatureOf >= 0));
        clusters_.push_back(std::move(cluster));
        from = to;
    }

    // Cells handed out left to right in the order Qt shows the clusters.
    std::vector<std::size_t> shown(clusters_.size());
    std::iota(shown.begin(), shown.end(), std::size_t{0});
    std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        // Letters of one ligature stand in the order of their run.
        if (clusters_[a].inkLeft != clusters_[b].inkLeft)
            return clusters_[a].inkLeft < clusters_[b].inkLeft;
        return clusters_[a].rightToLeft ? a > b : a < b;
    });
    for (const std::size_t k : shown) {
        clusters_[k].column = used_;
        used_ += clusters_[k].width;
    }
    for (Cluster& cluster : clusters_) {
        cluster.inkColumn = cluster.column;
        cluster.inkWidth = cluster.width;
    }
    for (const Cluster& part : clusters_) {
        if (part.ligatureOf < 0) continue;
        Cluster& owner = clusters_[static_cast<std::size_t>(part.ligatureOf)];
        const int end = std::max(owner.inkColumn + owner.inkWidth, part.column + part.width);
        owner.inkColumn = std::min(owner.inkColumn, part.column);
        owner.inkWidth = end - owner.inkColumn;
    }
    SetWords(shown, wordLetter);
    if (rightToLeft_) indent_ = std::max(0, lines.Columns() - used_);
}

void ShapedLine::SetWords(const std::vector<std::size_t>& shown,
                          const std::vector<bool>& wordLetter) {
    for (std::size_t first = 0; first < shown.size();) {
        std::size_t last = first;
        while (last < shown.size() && wordLetter[shown[last]]) ++last;
        if (last == first) {
            ++first;
            continue;
        }
        // Letters next to each other as shown: one word, from shown[first] to shown[last - 1].
        qreal left = std::numeric_limits<qreal>::max(),
              right = std::numeric_limits<qreal>::lowest();
        int cells = 0;
        for (std::size_t k = first; k < last; ++k) {
            const Cluster& letter = clusters_[shown[k]];
            cells += letter.width;
            if (letter.glyphs.isEmpty()) continue;
            left = std::min(left, letter.inkLeft);
            right = std::max(right, letter.inkLeft + letter.advance);
        }
        const int column = clusters_[shown[first]].column;
        for (std::size_t k = first; k < last && left < right; ++k) {
            Cluster& letter = clusters_[shown[k]];
            letter.inWord = true;
            letter.inkLeft = left;
            letter.advance = right - left;
            letter.inkColumn = column;
            letter.inkWidth = cells;
        }
        first = last;
    }
}

void ShapedLine::Draw(QPainter& painter, QPointF origin, int top, int lineHeight,
                      std::int64_t selectedFrom, std::int64_t selectedTo,
                      const QPalette& colours) const {
    for (const Cluster& cluster : clusters_) {
        const bool selected = cluster.from < selectedTo && cluster.to > selectedFrom;
        if (selected) {
            painter.fillRect(QRectF(origin.x() + (indent_ + cluster.column) * cell_, top,
                                    std::max(cluster.width * cell_, 1.0), lineHeight),
                             colours.color(QPalette::Highlight));
        }
        if (cluster.glyphs.isEmpty()) continue;
        const qreal left = origin.x() + (indent_ + cluster.inkColumn) * cell_;
        const qreal room = cluster.inkWidth * cell_;
        painter.save();
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // As on the grid: a glyph narrower than two cells or more is centred, a wider one
        // narrowed to fit; a ligature outside a word is stretched over the cells of its letters,
        // so that it still joins its neighbours. A word is centred, or narrowed, as one glyph.
        const bool ligature = !cluster.inWord && cluster.inkWidth > cluster.width;
        const bool fitted =
            room > 0 && cluster.advance > 0 && (ligature || cluster.advance > room + 0.01);
        const qreal indent = !fitted && cluster.inkWidth > 1 ? (room - cluster.advance) / 2 : 0;
        painter.translate(left + indent, origin.y());
        if (fitted) painter.scale(room / cluster.advance, 1);
        for (const QGlyphRun& run : cluster.glyphs) {
            painter.drawGlyphRun(QPointF(-cluster.inkLeft, -ascent_), run);
        }
        painter.restore();
    }
}

const ShapedLine::Cluster* ShapedLine::ClusterOf(std::int64_t offset) const {
    const auto after = std::upper_bound(
        clusters_.begin(), clusters_.end(), offset,
        [](std::int64_t value, const Cluster& cluster) { return value < cluster.from; });
    if (after == clusters_.begin()) return nullptr;
    const Cluster& found = *(after - 1);
    return offset < found.to ? &found : nullptr;
}

std::pair<qreal, qreal> ShapedLine::Extent(std::int64_t offset) const {
    if (const Cluster* cluster = ClusterOf(offset)) {
        const qreal left = (indent_ + cluster->column) * cell_;
        return {left, left + cluster->width * cell_};
    }
    // The end of the characters: after the last one, on the side the line runs to.
    const qreal x = (rightToLeft_ ? indent_ : indent_ + used_) * cell_;
    return {x, x};
}

std::int64_t ShapedLine::OffsetAt(qreal x) const {
    const qreal column = x / cell_ - indent_;
    if (column < 0) return rightToLeft_ ? charactersEnd_ : start_;
    for (const Cluster& cluster : clusters_) {
        if (column >= cluster.column && column < cluster.column + cluster.width) {
            const bool leftHalf = column < cluster.column + cluster.width / 2.0;
            return leftHalf != cluster.rightToLeft ? cluster.from : cluster.to;
        }
    }
    return rightToLeft_ ? start_ : charactersEnd_;
}

std::int64_t ShapedLine::Step(std::int64_t offset, int direction) const {
    if (direction > 0) {
        for (const Cluster& cluster : clusters_) {
            if (cluster.to > offset) return cluster.to;
        }
    } else {
        for (auto cluster = clusters_.rbegin(); cluster != clusters_.rend(); ++cluster) {
            if (cluster->from < offset) return cluster->from;
        }
    }
    return -1;
}

std::int64_t ShapedLine::CharacterAt(qreal x) const {
    const qreal column = x / cell_ - indent_;
    for (const Cluster& cluster : clusters_) {
        if (column >= cluster.column && column < cluster.column + cluster.width)
            return cluster.from;
    }
    return -1;
}

}  // namespace ciarlotto_ui
