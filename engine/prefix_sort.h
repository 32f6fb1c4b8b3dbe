#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ciarlotto {

/// The positions 0 .. N - length of `text`, sorted by the `length` characters that start at each
/// (ties in any order). LSD radix sort over the first 8 characters, then a comparison sort of each
/// group of ties on the rest. O(N) for length <= 8; 24N bytes while it runs.
std::vector<std::int32_t> SortByPrefix(std::string_view text, int length);

}  // namespace ciarlotto
