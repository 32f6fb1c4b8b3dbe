#pragma once

// Positions in a working text, which holds at most 2^31 - 1 bytes, and entries of an index of
// one: one unsigned type for them all, so that they index the text without a cast.

#include <cstdint>

namespace ciarlotto {

/// A position in a working text (0-based), or an entry of its index.
using Position = std::uint32_t;

/// Not a position of the text.
inline constexpr Position kNoPosition = 0xFFFFFFFF;

}  // namespace ciarlotto
