#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ciarlotto {

/// Up to 8 characters at `at` as a big-endian number, so that the numbers order as the texts do.
inline std::uint64_t BigEndianPrefix(const char* at, std::size_t bytes) {
    std::uint64_t key = 0;
    for (std::size_t b = 0; b < bytes; ++b) {
        key |= std::uint64_t{static_cast<unsigned char>(at[b])} << (56 - 8 * b);
    }
    return key;
}

/// Sorts `positions` of `text` by the `length` characters that start `offset` after each (ties in
/// any order); every position must have them all. Packed 8-character keys radix-sorted (or, for a
/// few positions, compared), then each group of ties sorted the same way on the next 8. O(m) for
/// each 8 characters that still tie; 32m bytes while it runs.
void SortByPrefix(std::string_view text, std::span<std::int32_t> positions, int offset, int length);

}  // namespace ciarlotto
