#pragma once

// Up to 8 characters of a text read as one number, with one load where the text has 8 bytes left.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ciarlotto {

/// The 8 bytes at `at` in memory order, as one load; bytes past the end of the text read as 0.
/// O(1).
inline std::uint64_t LoadWord(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    if (at + 8 <= text.size()) {
        std::memcpy(&word, text.data() + at, 8);
    } else if (at < text.size()) {
        std::memcpy(&word, text.data() + at, text.size() - at);
    }
    return word;
}

/// The bits of a LoadWord that hold its first `bytes` (at most 8) characters.
inline std::uint64_t FirstBytesMask(std::size_t bytes) {
    if (bytes >= 8) return ~std::uint64_t{0};
    return std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * bytes)) - 1
                                                      : ~(~std::uint64_t{0} >> (8 * bytes));
}

/// The `bytes` (at most 8) characters at `at` as one number in memory order: equal numbers for
/// equal characters, but not ordered as the texts are. O(1).
inline std::uint64_t PackedChars(std::string_view text, std::size_t at, std::size_t bytes) {
    return LoadWord(text, at) & FirstBytesMask(bytes);
}

/// Whether the `length` characters at `a` and at `b` agree: for 8 to 16 of them two overlapping
/// 8-byte loads from each, without a call, else memcmp. O(length).
inline bool SameChars(const char* a, const char* b, std::size_t length) {
    if (length >= 8 && length <= 16) {
        std::uint64_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + length - 8, 8);
        std::memcpy(&b1, b + length - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return std::memcmp(a, b, length) == 0;
}

/// The `bytes` (at most 8) characters at `at` as a big-endian number, so that the numbers order
/// as the texts do. O(1).
inline std::uint64_t BigEndianPrefix(std::string_view text, std::size_t at, std::size_t bytes) {
    if (bytes == 0) return 0;
    std::uint64_t word = LoadWord(text, at);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return bytes >= 8 ? word : word & ~(~std::uint64_t{0} >> (8 * bytes));
}

}  // namespace ciarlotto
