#include "ui/text_view/shaped_line.h"

#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <map>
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
    // letters join or take marks; their presentation forms; and wide characters, which a font
    // seldom draws two cells wide.
    return LineLayout::IsZeroWidth(c) || (c >= 0x0590 && c < 0x1100) ||
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
           (c >= 0x1100 && LineLayout::IsWide(c));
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
    std::vector<int> widths;  // of each character, at its first unit
    std::vector<Kind> kinds;  // likewise
    lines.ForEachCharacter(line, [&](std::int64_t offset, int length, int, int width, char32_t c) {
        widths.resize(static_cast<std::size_t>(text.size()), 0);
        widths.push_back(width);
        kinds.resize(static_cast<std::size_t>(text.size()), Kind::Other);
        kinds.push_back(c == U'\t'          ? Kind::Other
                        : QChar::isSpace(c) ? Kind::Space
                        : QChar::isPunct(c) ? Kind::Punctuation
                        : Needed(c)         ? Kind::Letter
                                            : Kind::Other);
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
    for (int from = 0; from < units;) {
        const int to = std::max(from + 1, layout.nextCursorPosition(from));
        Cluster cluster;
        cluster.from = byteOf[static_cast<std::size_t>(from)];
        cluster.to = byteOf[static_cast<std::size_t>(std::min(to, units))];
        for (int unit = from; unit < to && unit < units; ++unit) {
            cluster.width += widths[static_cast<std::size_t>(unit)];
        }
        cluster.rightToLeft = IsRightToLeft(text.at(from).unicode());
        cluster.kind = kinds[static_cast<std::size_t>(from)];
        cluster.glyphs = shaped.glyphRuns(from, to - from);
        // Drawn as nothing though it is a letter, or as the same glyph as the one before.
        const bool shares = !clusters_.empty() &&
                            (cluster.glyphs.isEmpty() ? !text.at(from).isSpace()
                                                      : cluster.glyphs == clusters_.back().glyphs);
        if (shares) {
            // One glyph for both, a ligature such as lam-alef: drawn once, over the cells of both.
            cluster.glyphs.clear();
            const int before = static_cast<int>(clusters_.size()) - 1;
            cluster.ligatureOf =
                clusters_.back().ligatureOf >= 0 ? clusters_.back().ligatureOf : before;
            cluster.inkLeft = clusters_.back().inkLeft;
        } else {
            const auto [left, right] = InkOf(cluster.glyphs);
            cluster.inkLeft = left > right ? shaped.cursorToX(from) : left;  // a tab draws nothing
            cluster.advance = left > right ? 0 : right - left;
            if (left > right && cluster.kind == Kind::Letter) cluster.kind = Kind::Other;
        }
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
    if (rightToLeft_) indent_ = std::max(0, lines.Columns() - used_);
    SetStretches(shown);
}

void ShapedLine::SetStretches(const std::vector<std::size_t>& shown) {
    for (Cluster& cluster : clusters_) {
        cluster.left = (indent_ + cluster.column) * cell_;
        cluster.right = cluster.left + cluster.width * cell_;
    }
    std::vector<std::size_t> place(shown.size());  // of each cluster in `shown`
    for (std::size_t k = 0; k < shown.size(); ++k) place[shown[k]] = k;
    const auto kind = [&](std::size_t k) { return clusters_[shown[k]].kind; };
    for (std::size_t first = 0; first < shown.size();) {
        if (kind(first) == Kind::Other) {
            ++first;
            continue;
        }
        std::size_t last = first;
        bool letters = false;
        for (; last < shown.size() && kind(last) != Kind::Other; ++last) {
            letters = letters || kind(last) == Kind::Letter;
        }
        const std::size_t next = last;
        // Spaces at its ends stand on the grid, between it and what is around it, and so does
        // punctuation that a space parts from its letters.
        for (std::size_t k = first; k < last && kind(k) != Kind::Letter; ++k) {
            if (kind(k) == Kind::Space) first = k + 1;
        }
        for (std::size_t k = last; k > first && kind(k - 1) != Kind::Letter; --k) {
            if (kind(k - 1) == Kind::Space) last = k - 1;
        }
        if (letters) SetStretch(shown, place, first, last);
        first = next;
    }
}

void ShapedLine::SetStretch(const std::vector<std::size_t>& shown,
                            const std::vector<std::size_t>& place, std::size_t first,
                            std::size_t last) {
    // Where Qt drew each cluster; a ligature's glyph shared among its letters by their cells.
    std::vector<std::pair<qreal, qreal>> drawn(last - first);
    for (std::size_t k = first; k < last; ++k) {
        const Cluster& cluster = clusters_[shown[k]];
        drawn[k - first] = {cluster.inkLeft, cluster.inkLeft + cluster.advance};
    }
    std::map<std::size_t, std::vector<std::size_t>> parts;  // of each glyph, as shown
    for (std::size_t k = first; k < last; ++k) {
        const int partOf = clusters_[shown[k]].ligatureOf;
        if (partOf >= 0) parts[static_cast<std::size_t>(partOf)].push_back(k);
    }
    for (auto& [owner, shared] : parts) {
        if (place[owner] >= first && place[owner] < last) shared.push_back(place[owner]);
        std::sort(shared.begin(), shared.end());
        int cells = 0;
        for (const std::size_t k : shared) cells += clusters_[shown[k]].width;
        if (cells == 0) continue;
        const Cluster& glyph = clusters_[owner];
        qreal x = glyph.inkLeft;
        for (const std::size_t k : shared) {
            const qreal width = glyph.advance * clusters_[shown[k]].width / cells;
            drawn[k - first] = {x, x + width};
            x += width;
        }
    }
    qreal inkLeft = std::numeric_limits<qreal>::max(),
          inkRight = std::numeric_limits<qreal>::lowest();
    for (const auto& [left, right] : drawn) {
        inkLeft = std::min(inkLeft, left);
        inkRight = std::max(inkRight, right);
    }
    const int fromColumn = clusters_[shown[first]].column;
    const Cluster& lastShown = clusters_[shown[last - 1]];
    const qreal cellsLeft = (indent_ + fromColumn) * cell_;
    const qreal cellsRight = (indent_ + lastShown.column + lastShown.width) * cell_;
    const qreal ink = inkRight - inkLeft;
    if (!(ink > 0)) return;
    Stretch stretch;
    stretch.inkLeft = inkLeft;
    stretch.scale = std::min<qreal>(1, (cellsRight - cellsLeft) / ink);
    // Against the side the line starts from: after what comes before it on the line, tight.
    stretch.left = rightToLeft_ ? cellsRight - ink * stretch.scale : cellsLeft;
    const int index = static_cast<int>(stretches_.size());
    stretches_.push_back(stretch);
    for (std::size_t k = first; k < last; ++k) {
        Cluster& cluster = clusters_[shown[k]];
        cluster.stretch = index;
        cluster.left = stretch.left + (drawn[k - first].first - inkLeft) * stretch.scale;
        cluster.right = stretch.left + (drawn[k - first].second - inkLeft) * stretch.scale;
    }
    // The cells it leaves empty belong to the clusters at its ends.
    Cluster& leftmost = clusters_[shown[first]];
    leftmost.left = std::min(leftmost.left, cellsLeft);
    Cluster& rightmost = clusters_[shown[last - 1]];
    rightmost.right = std::max(rightmost.right, cellsRight);
}

void ShapedLine::Draw(QPainter& painter, QPointF origin, int top, int lineHeight,
                      std::int64_t selectedFrom, std::int64_t selectedTo,
                      const QPalette& colours) const {
    const auto selected = [&](const Cluster& cluster) {
        return cluster.from < selectedTo && cluster.to > selectedFrom;
    };
    // The highlight first, so that no glyph that reaches past its cluster is painted over.
    for (const Cluster& cluster : clusters_) {
        if (!selected(cluster)) continue;
        painter.fillRect(QRectF(origin.x() + cluster.left, top,
                                std::max<qreal>(cluster.right - cluster.left, 1), lineHeight),
                         colours.color(QPalette::Highlight));
    }
    for (const Cluster& cluster : clusters_) {
        if (cluster.glyphs.isEmpty()) continue;
        painter.save();
        painter.setPen(
            colours.color(selected(cluster) ? QPalette::HighlightedText : QPalette::Text));
        qreal inkLeft = cluster.inkLeft;
        if (cluster.stretch >= 0) {
            const Stretch& stretch = stretches_[static_cast<std::size_t>(cluster.stretch)];
            painter.translate(origin.x() + stretch.left, origin.y());
            painter.scale(stretch.scale, 1);
            inkLeft = stretch.inkLeft;
        } else {
            const qreal left = origin.x() + (indent_ + cluster.inkColumn) * cell_;
            const qreal room = cluster.inkWidth * cell_;
            // As on the grid: a glyph narrower than two cells or more is centred, a wider one
            // narrowed to fit; a ligature is stretched over the cells of its letters, so that it
            // still joins its neighbours.
            const bool ligature = cluster.inkWidth > cluster.width;
            const bool fitted =
                room > 0 && cluster.advance > 0 && (ligature || cluster.advance > room + 0.01);
            const qreal indent = !fitted && cluster.inkWidth > 1 ? (room - cluster.advance) / 2 : 0;
            painter.translate(left + indent, origin.y());
            if (fitted) painter.scale(room / cluster.advance, 1);
        }
        for (const QGlyphRun& run : cluster.glyphs) {
            painter.drawGlyphRun(QPointF(-inkLeft, -ascent_), run);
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
    if (const Cluster* cluster = ClusterOf(offset)) return {cluster->left, cluster->right};
    // The end of the characters: after the last one, on the side the line runs to.
    const qreal x = (rightToLeft_ ? indent_ : indent_ + used_) * cell_;
    return {x, x};
}

std::int64_t ShapedLine::OffsetAt(qreal x) const {
    if (x < indent_ * cell_) return rightToLeft_ ? charactersEnd_ : start_;
    for (const Cluster& cluster : clusters_) {
        if (x >= cluster.left && x < cluster.right) {
            const bool leftHalf = x < (cluster.left + cluster.right) / 2;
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
    for (const Cluster& cluster : clusters_) {
        if (x >= cluster.left && x < cluster.right) return cluster.from;
    }
    return -1;
}

}  // namespace ciarlotto_ui
