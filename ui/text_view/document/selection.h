#pragma once

// The selection of a text box: the byte where it was started (the anchor) and the byte where the
// cursor is now; either may come first.

#include <algorithm>
#include <cstdint>

namespace ciarlotto_ui {

struct Selection {
    std::int64_t anchor = 0;
    std::int64_t cursor = 0;

    std::int64_t Start() const { return std::min(anchor, cursor); }
    /// One past the last selected byte.
    std::int64_t End() const { return std::max(anchor, cursor); }
    bool Has() const { return anchor != cursor; }
    bool Contains(std::int64_t offset) const { return offset >= Start() && offset < End(); }

    /// Puts the cursor at `offset`, keeping the anchor when `extend`, or there too otherwise.
    void MoveTo(std::int64_t offset, bool extend) {
        cursor = offset;
        if (!extend) anchor = offset;
    }
};

}  // namespace ciarlotto_ui
