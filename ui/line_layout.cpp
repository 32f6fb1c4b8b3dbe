/*
 * Finds where each line starts when UTF-8 text is wrapped to a number of columns, going on from
 * where it stopped as more bytes arrive. Reset comes first; each Extend then gets the whole text
 * so far, not just the new part, as `laidOut_` is an offset into it. LineOf looks offsets up in
 * the starts found.
 */
#include "ui/line_layout.h"

#include <algorithm>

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

std::size_t LineLayout::LineOf(std::int64_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - starts_.begin() - 1, 0));
}

void LineLayout::Extend(std::string_view bytes, bool final, std::size_t budget) {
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
        int length = Utf8Length(bytes.substr(static_cast<std::size_t>(i), 4));
        if (length == 0) {
            if (!final) break;  // the rest of the character is still to come
            length = 1;
        }
        if (length < 0) length = 1;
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
        const int width = Width(b == '\t' ? U'\t' : U'x', column_);
        if (column_ + width > columns_ && column_ > 0) {
            // The word begun after the last space moves down whole. With 10 columns, "hello world"
            // overflows at "d": the new line starts at offset 6 and "worl" carries 4 columns into
            // it. A word that fills the line by itself is cut instead.
            if (afterSpace_ > starts_.back()) {
                const int carried = column_ - columnAfterSpace_;
                NewLine(afterSpace_);
                column_ = carried;
            } else {
                NewLine(i);
            }
        }
        column_ += width;
        i += length;
    }
    laidOut_ = i;
}

}  // namespace ciarlotto_ui
