#include "engine/model/prefix_sort.h"

#include "engine/model/packed_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

namespace ciarlotto {

namespace {

struct Keyed {
    std::uint64_t key;
    Position position;
};

// LSD radix sort on the first `bytes` bytes of the keys, skipping digits all keys share. The
// counts of every digit come from one pass.
template <typename Element, typename KeyOf>
void RadixSort(std::vector<Element>& items, int bytes, KeyOf keyOf) {
    std::vector<std::array<std::size_t, 257>> start(static_cast<std::size_t>(bytes));
    for (auto& counts : start) counts.fill(0);
    for (const Element& item : items) {
        const std::uint64_t key = keyOf(item);
        for (int b = 0; b < bytes; ++b)
            ++start[static_cast<std::size_t>(b)][((key >> (56 - 8 * b)) & 0xFF) + 1];
    }
    std::vector<Element> out(items.size());
    for (int b = bytes - 1; b >= 0; --b) {
        auto& counts = start[static_cast<std::size_t>(b)];
        if (*std::max_element(counts.begin(), counts.end()) == items.size()) continue;
        const int shift = 56 - 8 * b;
        for (std::size_t digit = 0; digit < 256; ++digit) counts[digit + 1] += counts[digit];
        for (const Element& item : items) out[counts[(keyOf(item) >> shift) & 0xFF]++] = item;
        items.swap(out);
    }
}

// A short prefix shares one word with the position, in the bits the prefix leaves free: half
// the memory of a separate key, and half the bytes to move.
void SortShortPrefix(std::string_view w, std::span<Position> positions, int packed) {
    std::vector<std::uint64_t> items(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        items[i] =
            BigEndianPrefix(w, positions[i], static_cast<std::size_t>(packed)) | positions[i];
    }
    if (items.size() >= 256) {
        RadixSort(items, packed, [](std::uint64_t item) { return item; });
    } else {
        std::sort(items.begin(), items.end());
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] =
            static_cast<Position>(items[i] & ((std::uint64_t{1} << (64 - 8 * packed)) - 1));
    }
}

}  // namespace

void SortByPrefix(std::string_view text, std::span<Position> positions, int offset, int length) {
    if (positions.size() < 2 || length <= 0) return;
    const std::string_view w = text.substr(static_cast<std::size_t>(offset));
    const int packed = std::min(length, 8);
    // Room for the position beside the prefix: positions are below the text's size.
    if (packed * 8 + static_cast<int>(std::bit_width(text.size())) <= 64) {
        if (length <= 8) return SortShortPrefix(w, positions, packed);
    }
    std::vector<Keyed> keyed(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        keyed[i] = {BigEndianPrefix(w, positions[i], static_cast<std::size_t>(packed)),
                    positions[i]};
    }
    if (keyed.size() >= 256) {
        RadixSort(keyed, packed, [](const Keyed& k) { return k.key; });
    } else {
        std::sort(keyed.begin(), keyed.end(),
                  [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    }
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = keyed[i].position;
    if (length <= 8) return;

    // Ties on these 8 characters are sorted on the next 8, and so on. The keys are dropped before
    // that, so that memory stays at one level's worth however long the prefix.
    std::vector<std::pair<std::size_t, std::size_t>> ties;
    for (std::size_t from = 0; from < keyed.size();) {
        std::size_t to = from + 1;
        while (to < keyed.size() && keyed[to].key == keyed[from].key) ++to;
        if (to - from > 1) ties.emplace_back(from, to - from);
        from = to;
    }
    keyed = {};
    for (const auto& [from, count] : ties) {
        SortByPrefix(text, positions.subspan(from, count), offset + 8, length - 8);
    }
}

}  // namespace ciarlotto
