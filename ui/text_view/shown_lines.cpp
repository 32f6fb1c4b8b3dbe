/*
 * Turns byte offsets into pixel positions on a laid-out line, and pixels back into offsets. The
 * queries that deal in pixels or steps first ask Shaped for a line set by Qt, and go by the cell
 * grid when it returns null. Shaped lines are kept between calls, so repeated queries on a line
 * shape it once.
 */
#include "ui/text_view/shown_lines.h"

#include <algorithm>
#include <new>

namespace ciarlotto_ui {

namespace {

// Lines laid out by Qt's text layout kept at hand: a screenful or two.
constexpr std::size_t kMostShaped = 128;

}  // namespace

// Shaped finds kept lines by byte range alone, so one made with the old font or cell width would
// still match if it stayed.
void ShownLines::SetFace(const QFont& font, qreal cellWidth) {
    font_ = font;
    cellWidth_ = cellWidth;
    Forget();
}

// The pointer belongs to the kept list: a later call that shapes another line may drop the oldest
// entry and free it.
const ShapedLine* ShownLines::Shaped(std::size_t line) const {
    const LineLayout& lines = document_.Lines();
    const std::int64_t start = lines.LineStart(line), end = lines.LineEnd(line);
    for (const auto& shaped : shaped_) {
        if (shaped->Start() == start && shaped->End() == end) return shaped.get();
    }
    // Below U+0300 (every lead byte under 0xCC) no character needs it.
    const std::string_view bytes = document_.Bytes().substr(static_cast<std::size_t>(start),
                                                            static_cast<std::size_t>(end - start));
    // The cast matters where char is signed: there 0xCC is -52 and would never pass the test.
    if (std::none_of(bytes.begin(), bytes.end(),
                     [](char b) { return static_cast<unsigned char>(b) >= 0xCC; }))
        return nullptr;
    bool needed = false;
    lines.ForEachCharacter(line, [&](std::int64_t, int, int, int, char32_t character) {
        needed = needed || ShapedLine::Needed(character);
    });
    if (!needed) return nullptr;
    if (shaped_.size() >= kMostShaped) shaped_.erase(shaped_.begin());
    try {
        shaped_.push_back(std::make_unique<ShapedLine>(lines, line, font_, cellWidth_));
    } catch (const std::bad_alloc&) {
        return nullptr;  // on the grid, character by character, as before
    }
    return shaped_.back().get();
}

// On the grid, an offset that starts no character gets zero width after the characters before it:
// with 10-pixel cells, offset 2 of a line "ab" starting at byte 0 gives {20, 20}.
std::pair<qreal, qreal> ShownLines::Extent(std::int64_t offset) const {
    const LineLayout& lines = document_.Lines();
    const std::size_t line = lines.LineOf(offset);
    if (const ShapedLine* shaped = Shaped(line)) return shaped->Extent(offset);
    int column = 0, width = 0;
    bool found = false;
    lines.ForEachCharacter(line, [&](std::int64_t at, int, int start, int cells, char32_t) {
        if (found) return;
        if (at == offset) {
            column = start;
            width = cells;
            found = true;
        } else if (at < offset) {
            column = start + cells;
        }
    });
    return {column * cellWidth_, (column + width) * cellWidth_};
}

std::int64_t ShownLines::OffsetNear(std::size_t line, qreal x) const {
    if (const ShapedLine* shaped = Shaped(line)) return shaped->OffsetAt(x);
    const qreal column = x / cellWidth_;
    const LineLayout& lines = document_.Lines();
    std::int64_t found = -1;
    std::int64_t after = lines.LineStart(line);
    lines.ForEachCharacter(line,
                           [&](std::int64_t offset, int length, int start, int width, char32_t) {
                               // The middle of a character decides: one two cells wide at column 4
                               // is chosen below column 5, and from there on the place after it.
                               if (found < 0 && column < start + width / 2.0) found = offset;
                               after = offset + length;
                           });
    if (found >= 0) return found;
    // Past the last character: before the line break, or at the wrap point.
    return after;
}

std::int64_t ShownLines::CharacterAt(std::size_t line, qreal x) const {
    if (const ShapedLine* shaped = Shaped(line)) return shaped->CharacterAt(x);
    std::int64_t found = -1;
    document_.Lines().ForEachCharacter(
        line, [&](std::int64_t offset, int, int start, int width, char32_t) {
            if (x >= start * cellWidth_ && x < (start + width) * cellWidth_) found = offset;
        });
    return found;
}

// A line without characters gives its own start.
std::int64_t ShownLines::EndOfCharacters(std::size_t line) const {
    std::int64_t after = document_.Lines().LineStart(line);
    document_.Lines().ForEachCharacter(line, [&](std::int64_t offset, int length, int, int,
                                                 char32_t) { after = offset + length; });
    return after;
}

// The flip makes direction mean left or right as seen. Past the line's clusters the shaped step
// gives -1, and the document steps on in the flipped direction.
std::int64_t ShownLines::Step(std::int64_t offset, int direction) const {
    const ShapedLine* shaped = Shaped(document_.Lines().LineOf(offset));
    if (shaped && shaped->RightToLeft()) direction = -direction;
    const std::int64_t to = shaped ? shaped->Step(offset, direction) : -1;
    return to >= 0 ? to : document_.StepCharacter(offset, direction);
}

}  // namespace ciarlotto_ui
