#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ciarlotto {

/// Sorts `positions` of `text` by the `length` characters that start `offset` after each (ties in
/// any order); every position must have them all. Packed 8-character keys radix-sorted (or, for a
/// few positions, compared), then a byte-wise sort of each group of ties on the rest. O(m) for
/// length <= 8; 32m bytes while it runs.
void SortByPrefix(std::string_view text, std::span<std::int32_t> positions, int offset, int length);

}  // namespace ciarlotto
