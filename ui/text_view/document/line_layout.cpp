#include "ui/text_view/document/line_layout.h"

#include <algorithm>
#include <utility>

namespace ciarlotto_ui {

void LineLayout::Reset(int columns) {
    columns_ = std::max(columns, 1);
    starts_.assign(1, 0);
    laidOut_ = 0;
    column_ = 0;
    afterSpace_ = -1;
}

void LineLayout::NewLine(std::int64_t start) {
    starts_.push_back(start);
    column_ = 0;
    afterSpace_ = -1;
}

bool LineLayout::IsWide(char32_t c) {
    // The wide and full-width blocks of East Asian scripts, and the emoji blocks.
    static constexpr std::pair<char32_t, char32_t> kWide[] = {
        {0x1100, 0x115F},  {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},  {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},  {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
        {0x30000, 0x3FFFD}};
    for (const auto& [from, to] : kWide) {
        if (c < from) return false;
        if (c <= to) return true;
    }
    return false;
}

std::size_t LineLayout::LineOf(std::int64_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - starts_.begin() - 1, 0));
}

bool LineLayout::Extend(std::string_view bytes, bool final, std::size_t budget) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t end = budget >= static_cast<std::size_t>(size - laidOut_)
                                 ? size
                                 : laidOut_ + static_cast<std::int64_t>(budget);
    std::int64_t i = laidOut_;
    while (i < end) {
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        if (b == '\n') {
            NewLine(++i);
            continue;
        }
        if (b == '\r') {
            if (i + 1 < size) {
                i += bytes[static_cast<std::size_t>(i + 1)] == '\n' ? 2 : 1;
            } else if (final) {
                ++i;
            } else {
                break;  // an LF may still follow
            }
            NewLine(i);
            continue;
        }
        if (b == ' ') {
            // A space never starts a line: it stays at the end of the one it closes.
            ++column_;
            ++i;
            if (column_ >= columns_) {
                NewLine(i);
            } else {
                afterSpace_ = i;
                columnAfterSpace_ = column_;
            }
            continue;
        }
        const DecodedCharacter decoded =
            b < 0x80 ? DecodedCharacter{1, b} : DecodeAt(bytes, static_cast<std::size_t>(i), final);
        if (decoded.length == 0) break;  // the rest of the character is still to come
        const int width = Width(decoded.character, column_);
        if (column_ + width > columns_ && column_ > 0) {
            if (afterSpace_ > starts_.back()) {
                const int carried = column_ - columnAfterSpace_;
                NewLine(afterSpace_);
                column_ = carried;
            } else {
                NewLine(i);
            }
        }
        column_ += width;
        i += decoded.length;
    }
    laidOut_ = i;
    return i < end || i >= size;
}

}  // namespace ciarlotto_ui
