#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

/// The `bytes` (at most 8) characters at position `at` of `text` as BigEndianPrefix, with one load
/// where the text has 8 bytes left there.
inline std::uint64_t PrefixAt(std::string_view text, std::size_t at, std::size_t bytes) {
    if (bytes == 0) return 0;
    if (at + 8 > text.size()) return BigEndianPrefix(text.data() + at, bytes);
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return bytes == 8 ? word : word & ~(~std::uint64_t{0} >> (8 * bytes));
}

/// Sorts `positions` of `text` by the `length` characters that start `offset` after each (ties in
/// any order); every position must have them all. Packed 8-character keys radix-sorted (or, for a
/// few positions, compared), then each group of ties sorted the same way on the next 8. O(m) for
/// each 8 characters that still tie; 32m bytes while it runs.
void SortByPrefix(std::string_view text, std::span<std::int32_t> positions, int offset, int length);

}  // namespace ciarlotto
