#pragma once

// The sort of the index's buckets: positions of a text ordered by the characters that follow
// each, eight at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/model/text_position.h"

namespace ciarlotto {

/// Sorts `positions` of `text` by the `length` characters that start `offset` after each (ties in
/// any order); every position must have them all. Packed 8-character keys radix-sorted (or, for a
/// few positions, compared), then each group of ties sorted the same way on the next 8. O(m) for
/// each 8 characters that still tie; 32m bytes while it runs.
void SortByPrefix(std::string_view text, std::span<Position> positions, int offset, int length);

}  // namespace ciarlotto
