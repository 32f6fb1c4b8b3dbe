/*
 * Orders text positions by the characters at a fixed offset after them. SortByPrefix packs up to
 * eight of those characters into an integer beside each position, sorts the pairs and writes the
 * positions back. Longer prefixes need a second round, which compares the remaining characters
 * only inside runs of equal keys.
 */
#include "engine/prefix_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ciarlotto {

namespace {

struct Keyed {
    std::uint64_t key;
    std::int32_t position;
};

// LSD radix sort on the first `bytes` bytes of the keys, skipping digits all keys share.
void RadixSort(std::vector<Keyed>& keyed, int bytes) {
    std::vector<Keyed> out(keyed.size());
    for (int b = bytes - 1; b >= 0; --b) {
        // The first character sits in the top byte: b = 0 shifts by 56, b = 7 by 0.
        const int shift = 56 - 8 * b;
        std::size_t start[257] = {};
        for (const Keyed& k : keyed) ++start[((k.key >> shift) & 0xFF) + 1];
        if (*std::max_element(start, start + 257) == keyed.size()) continue;
        // Turns counts into first slots: digits 2, 0, 2 give start[0] = 0 and start[2] = 1.
        for (std::size_t digit = 0; digit < 256; ++digit) start[digit + 1] += start[digit];
        // Equal digits keep their order, which preserves the passes already made on later bytes.
        for (const Keyed& k : keyed) out[start[(k.key >> shift) & 0xFF]++] = k;
        keyed.swap(out);
    }
}

}  // namespace

void SortByPrefix(std::string_view text, std::span<std::int32_t> positions, int offset,
                  int length) {
    if (positions.size() < 2 || length <= 0) return;
    const char* w = text.data() + offset;
    const int packed = std::min(length, 8);
    std::vector<Keyed> keyed(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        keyed[i] = {BigEndianPrefix(w + positions[i], static_cast<std::size_t>(packed)),
                    positions[i]};
    }
    if (keyed.size() >= 256) {
        RadixSort(keyed, packed);
    } else {
        std::sort(keyed.begin(), keyed.end(),
                  [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    }
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = keyed[i].position;
    if (length <= 8) return;

    const auto rest = static_cast<std::size_t>(length - 8);
    // keyed still lines up with positions, since each sort below moves positions only within its
    // own run.
    for (std::size_t from = 0; from < keyed.size();) {
        std::size_t to = from + 1;
        while (to < keyed.size() && keyed[to].key == keyed[from].key) ++to;
        if (to - from > 1) {
            std::sort(positions.begin() + static_cast<std::ptrdiff_t>(from),
                      positions.begin() + static_cast<std::ptrdiff_t>(to),
                      [&](std::int32_t a, std::int32_t b) {
                          return std::memcmp(w + a + 8, w + b + 8, rest) < 0;
                      });
        }
        from = to;
    }
}

}  // namespace ciarlotto
