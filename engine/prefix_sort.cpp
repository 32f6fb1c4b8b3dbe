#include "engine/prefix_sort.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ciarlotto {

namespace {

// The first `bytes` (1..8) characters at `at`, big-endian, so that numbers order as the texts do.
std::uint64_t PackedPrefix(const unsigned char* at, int bytes) {
    std::uint64_t key = 0;
    for (int b = 0; b < bytes; ++b) key |= std::uint64_t{at[b]} << (56 - 8 * b);
    return key;
}

}  // namespace

std::vector<std::int32_t> SortByPrefix(std::string_view text, int length) {
    if (length <= 0 || static_cast<std::size_t>(length) > text.size()) {
        std::vector<std::int32_t> all(length <= 0 ? text.size() : 0);
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
        return all;
    }
    const auto* w = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t count = text.size() - static_cast<std::size_t>(length) + 1;
    const int packed = std::min(length, 8);

    std::vector<std::uint64_t> keys(count), keysOut(count);
    std::vector<std::int32_t> positions(count), positionsOut(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = PackedPrefix(w + i, packed);
        positions[i] = static_cast<std::int32_t>(i);
    }
    for (int b = packed - 1; b >= 0; --b) {
        const int shift = 56 - 8 * b;
        std::array<std::size_t, 257> start{};
        for (const std::uint64_t key : keys) ++start[((key >> shift) & 0xFF) + 1];
        if (*std::max_element(start.begin(), start.end()) == count) continue;  // one digit only
        for (std::size_t digit = 0; digit < 256; ++digit) start[digit + 1] += start[digit];
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t to = start[(keys[i] >> shift) & 0xFF]++;
            keysOut[to] = keys[i];
            positionsOut[to] = positions[i];
        }
        keys.swap(keysOut);
        positions.swap(positionsOut);
    }
    keysOut = {};
    positionsOut = {};

    if (length > 8) {
        const auto rest = static_cast<std::size_t>(length - 8);
        for (std::size_t from = 0; from < count;) {
            std::size_t to = from + 1;
            while (to < count && keys[to] == keys[from]) ++to;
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
    return positions;
}

}  // namespace ciarlotto
