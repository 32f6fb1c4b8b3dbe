#pragma once

// Hashes of the contexts of one depth: computed at once for one context, or rolled along a text
// for every position, with the same result.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/model/packed_text.h"

namespace ciarlotto {

/// Fibonacci hashing: the top bits of a key times 2^64 / golden ratio spread keys that differ in
/// any bits over the whole table.
inline constexpr std::uint64_t kFibonacciMultiplier = 0x9E3779B97F4A7C15ULL;
/// The base of the polynomial hash of contexts longer than 8 characters (the 64-bit FNV prime).
inline constexpr std::uint64_t kPolynomialBase = 0x100000001B3ULL;
/// A second, independent multiplier, for a second hash of a key that picked a bucket already.
inline constexpr std::uint64_t kSecondMultiplier = 0xD6E8FEB86659FD93ULL;

/// Contexts of up to this many characters are their own hash: their bytes as one number.
inline constexpr std::size_t kPackedContext = 8;

/// The top `bits` bits of `key` times kFibonacciMultiplier: a table slot. O(1).
inline std::size_t FibonacciSlot(std::uint64_t key, int bits) {
    return static_cast<std::size_t>((key * kFibonacciMultiplier) >> (64 - bits));
}

/// Every bit of `key` spread over all 64 (the 64-bit finaliser of MurmurHash3), so that any part
/// of the result picks a shard or a slot independently of the rest. O(1).
inline std::uint64_t MixBits(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ULL;
    return key ^ (key >> 33);
}

/// The hash of one context: PackedChars for up to 8 characters, else the polynomial hash. O(d).
inline std::uint64_t ContextHash(std::string_view context) {
    if (context.size() <= kPackedContext) return PackedChars(context, 0, context.size());
    std::uint64_t hash = 0;
    for (const char c : context) hash = hash * kPolynomialBase + static_cast<unsigned char>(c);
    return hash;
}

/// Calls visit(position, hash) for positions begin .. end - 1 of `w`, in order, with ContextHash
/// of the `depth` characters that start there; each must have them all. O(1) a position.
template <typename Visit>
void ForEachContextHash(std::string_view w, std::size_t depth, std::size_t begin, std::size_t end,
                        Visit visit) {
    if (begin >= end) return;
    if (depth <= kPackedContext) {
        // One load a position and no chain from one to the next; the last few positions, where
        // 8 bytes would run past the text, are read as they are.
        const std::uint64_t mask = FirstBytesMask(depth);
        const std::size_t whole = w.size() >= 8 ? std::min(end, w.size() - 7) : begin;
        std::size_t s = begin;
        for (; s < whole; ++s) {
            std::uint64_t word;
            std::memcpy(&word, w.data() + s, 8);
            visit(s, word & mask);
        }
        for (; s < end; ++s) visit(s, PackedChars(w, s, depth));
        return;
    }
    std::uint64_t hash = ContextHash(w.substr(begin, depth));
    std::uint64_t leading =
        1;  // kPolynomialBase^(depth - 1), the weight of the character that leaves
    for (std::size_t j = 1; j < depth; ++j) leading *= kPolynomialBase;
    for (std::size_t s = begin;; ++s) {
        visit(s, hash);
        if (s + 1 == end) return;
        hash = (hash - static_cast<unsigned char>(w[s]) * leading) * kPolynomialBase +
               static_cast<unsigned char>(w[s + depth]);
    }
}

}  // namespace ciarlotto
