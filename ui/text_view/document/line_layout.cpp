/*
 * Finds where lines begin by walking the bytes once and keeping the start of every 1024th line.
 * Extend drives Run over new bytes and saves the place and column reached, so the next call goes
 * on in the middle of a line. Block drives the same Run again over one stretch to recover the
 * starts that were not kept, and LineStart and LineOf read their answers from it. This works only
 * because Run breaks the same bytes in the same places whenever it sets out from a line's start.
 */
#include "ui/text_view/document/line_layout.h"

#include <algorithm>
#include <utility>

namespace ciarlotto_ui {

namespace {

using Ranges = std::pair<char32_t, char32_t>;

// Needs ranges sorted by their first character and not overlapping: only the last range that
// starts at or before `c` is looked at. For 0x3040 among the wide ranges that is 0x2E80 to 0x303E,
// which ends too early, so the answer is no.
template <std::size_t N>
bool InRanges(const Ranges (&ranges)[N], char32_t c) {
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](char32_t v, const Ranges& r) { return v < r.first; });
    return after != std::begin(ranges) && c <= (after - 1)->second;
}

}  // namespace

LineLayout::LineLayout() {
    // Room for a full block, so that Block can fill `starts` without allocating.
    for (Found& found : found_) found.starts.reserve(kBlockLines + 1);
    Reset(columns_, nullptr);
}

// Even an empty or null text has one line, starting at 0. The blocks found for the old text or
// width must be dropped here, since Block knows them only by number and line count.
void LineLayout::Reset(int columns, const std::string* text) {
    text_ = text;
    columns_ = std::max(columns, 1);
    blockStarts_.assign(1, 0);
    lineCount_ = 1;
    laidOut_ = 0;
    scan_ = {};
    for (Found& found : found_) found.block = SIZE_MAX;
}

bool LineLayout::IsWide(char32_t c) {
    // The wide and full-width blocks of East Asian scripts, and the emoji blocks.
    static constexpr Ranges kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                       {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                       {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
                                       {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
                                       {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
                                       {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    return InRanges(kWide, c);
}

bool LineLayout::IsZeroWidth(char32_t c) {
    // Nonspacing and enclosing marks of the common scripts, joiners and direction marks.
    static constexpr Ranges kZero[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},  {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
        {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},  {0x061C, 0x061C}, {0x064B, 0x065F},
        {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},  {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
        {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0},  {0x07EB, 0x07F3}, {0x0816, 0x082D},
        {0x0859, 0x085B}, {0x0898, 0x089F}, {0x08CA, 0x0902},  {0x093A, 0x093A}, {0x093C, 0x093C},
        {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},  {0x0962, 0x0963}, {0x0E31, 0x0E31},
        {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},  {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
        {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},  {0x20D0, 0x20F0}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF}};
    return InRanges(kZero, c);
}

// Returns the place reached, which can lie a little past `end` when a CR LF or a multi-byte
// character straddles it. When `newLine` returns false, that is the start of the line just begun.
template <typename NewLine>
std::int64_t LineLayout::Run(std::string_view bytes, std::int64_t from, std::int64_t end,
                             bool final, Scan& scan, NewLine newLine) const {
    const auto size = static_cast<std::int64_t>(bytes.size());
    const auto begin = [&](std::int64_t start) {
        scan = {start, 0, -1};
        return newLine(start);
    };
    std::int64_t i = from;
    while (i < end) {
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        if (b == '\n') {
            if (!begin(++i)) return i;
            continue;
        }
        if (b == '\r') {
            // Looks at the whole text and not just up to `end`, so a budget that runs out between
            // CR and LF does not split them into two breaks.
            if (i + 1 < size) {
                i += bytes[static_cast<std::size_t>(i + 1)] == '\n' ? 2 : 1;
            } else if (final) {
                ++i;
            } else {
                break;  // an LF may still follow
            }
            if (!begin(i)) return i;
            continue;
        }
        // Characters of no width never fill the columns, so without this limit a line of them
        // would have no end.
        if (i - scan.start >= kMostLineBytes) {
            if (!begin(i)) return i;
        }
        if (b == ' ') {
            // A space never starts a line: it stays at the end of the one it closes.
            ++scan.column;
            ++i;
            // At 5 columns "abcde fg" counts the space as a sixth column, past the edge, and the
            // next line starts at byte 6.
            if (scan.column >= columns_) {
                if (!begin(i)) return i;
            } else {
                scan.afterSpace = i;
            }
            continue;
        }
        const DecodedCharacter decoded =
            b < 0x80 ? DecodedCharacter{1, b} : DecodeAt(bytes, static_cast<std::size_t>(i), final);
        if (decoded.length == 0) break;  // the rest of the character is still to come
        const int width = Width(decoded.character, scan.column);
        // At 5 columns "ab cdef" is full when `e` comes; the line ends after the space and the
        // scan goes back to byte 3. At column 0 a character is taken however wide it is, or a wide
        // one in a box of one column would begin new lines forever. A combining mark adds nothing
        // and so stays on a full line.
        if (scan.column + width > columns_ && scan.column > 0) {
            // The word goes to the next line whole, laid out again from its start there (a tab
            // in it may take other columns).
            const std::int64_t start = scan.afterSpace > scan.start ? scan.afterSpace : i;
            if (!begin(start)) return start;
            i = start;
            continue;
        }
        scan.column += width;
        i += decoded.length;
    }
    return i;
}

bool LineLayout::Extend(bool final, std::size_t budget) {
    if (text_ == nullptr) return true;
    const std::string_view bytes = *text_;
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Comparing with what is left first keeps the sum below from overflowing when the budget is
    // the largest size_t.
    const std::int64_t end = budget >= static_cast<std::size_t>(size - laidOut_)
                                 ? size
                                 : laidOut_ + static_cast<std::int64_t>(budget);
    // Laid out up to each line's start as it comes, so that running out of memory for a kept
    // start leaves the lines before it whole.
    Scan scan = scan_;
    const std::int64_t reached = Run(bytes, laidOut_, end, final, scan, [&](std::int64_t start) {
        if (lineCount_ % kBlockLines == 0) blockStarts_.push_back(start);
        ++lineCount_;
        scan_ = {start, 0, -1};
        laidOut_ = start;
        return true;
    });
    scan_ = scan;
    laidOut_ = reached;
    // Stopping short of `end` means only an unfinished tail is left, which counts as done for now.
    // With 100 bytes of plain letters and a budget of 40, `reached` equals `end` but not `size`,
    // and the answer is false.
    return reached < end || reached >= size;
}

// The four places are refilled in turn, so the reference holds good only until later calls come
// round to the same place. Being const does not make it free of writes: `found_` and `nextFound_`
// change here.
const std::vector<std::int64_t>& LineLayout::Block(std::size_t block) const {
    const std::size_t first = block * kBlockLines;
    const std::size_t lines = std::min(kBlockLines, lineCount_ - first);
    for (const Found& found : found_) {
        // The line count must match too, as the last block gains lines while the text grows.
        if (found.block == block && found.lines == lines) return found.starts;
    }
    Found& found = found_[nextFound_];
    nextFound_ = (nextFound_ + 1) % found_.size();
    found.block = block;
    found.lines = lines;
    found.starts.assign(1, blockStarts_[block]);
    if (lines > 1) {
        // Laid out again from the block's first line as far as its last line's start.
        Scan scan{blockStarts_[block], 0, -1};
        // Cut off at what is laid out, so that no line turns up that Extend has not counted yet.
        Run(std::string_view(*text_).substr(0, static_cast<std::size_t>(laidOut_)),
            blockStarts_[block], laidOut_, true, scan, [&](std::int64_t start) {
                found.starts.push_back(start);
                return found.starts.size() < lines;
            });
    }
    return found.starts;
}

std::int64_t LineLayout::LineStart(std::size_t line) const {
    return Block(line / kBlockLines)[line % kBlockLines];
}

std::size_t LineLayout::LineOf(std::int64_t offset) const {
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), offset);
    const auto block =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - blockStarts_.begin() - 1, 0));
    const std::vector<std::int64_t>& starts = Block(block);
    const auto inBlock = std::upper_bound(starts.begin(), starts.end(), offset);
    return block * kBlockLines +
           static_cast<std::size_t>(std::max<std::ptrdiff_t>(inBlock - starts.begin() - 1, 0));
}

}  // namespace ciarlotto_ui
