#include <algorithm>
#include <cstring>

#include "engine/ciarlotto.h"
#include "engine/support/random_source.h"

namespace ciarlotto {

namespace {

// Seeds start just after a space at 1-based position 1 .. N-d-1, that is at 0-based index
// 0 .. N-d-2; this gives the number of those indexes (0 or less when there is no room).
std::int64_t UsableSpaces(std::string_view w, int d) {
    return static_cast<std::int64_t>(w.size()) - d - 1;
}

// The 0-based index of the first space in [from, end), or -1.
std::int64_t FirstSpace(std::string_view w, std::int64_t from, std::int64_t end) {
    if (from >= end) return -1;
    const void* hit = std::memchr(w.data() + from, ' ', static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) - w.data() : -1;
}

// The 0-based index of the last space before `end`, or -1; searched backwards a stretch at a
// time, checking `cancel` between stretches.
std::int64_t LastSpace(std::string_view w, std::int64_t end, const CancelFlag* cancel = nullptr) {
    constexpr std::int64_t kStretch = std::int64_t{1} << 24;
    while (end > 0) {
        ThrowIfCancelled(cancel);
        const std::int64_t from = std::max<std::int64_t>(0, end - kStretch);
        const void* hit = memrchr(w.data() + from, ' ', static_cast<std::size_t>(end - from));
        if (hit) return static_cast<const char*>(hit) - w.data();
        end = from;
    }
    return -1;
}

}  // namespace

bool HasSeed(std::string_view w, int d, const CancelFlag* cancel) {
    return LastSpace(w, UsableSpaces(w, d), cancel) >= 0;
}

std::int64_t ChooseSeedStart(std::string_view w, int d, RandomSource& random) {
    const std::int64_t end = UsableSpaces(w, d);
    const std::int64_t drawn = random.NextPosition(static_cast<std::int64_t>(w.size()));
    std::int64_t space = FirstSpace(w, drawn - 1, end);
    if (space < 0) {
        // The rule would draw again until it met a space; the draws it accepts are exactly the
        // positions up to the last usable space, uniformly, so draw among those at once.
        const std::int64_t last = LastSpace(w, end);
        const std::int64_t redrawn = random.NextPosition(last + 1);
        space = FirstSpace(w, redrawn - 1, last + 1);
    }
    return space + 2;  // 1-based position just after the space
}

Restart RestartFromSeed(std::string_view w, int d, RandomSource& random) {
    const std::int64_t k = ChooseSeedStart(w, d, random);
    return Restart{k, w.substr(static_cast<std::size_t>(k - 1), static_cast<std::size_t>(d)),
                   static_cast<unsigned char>(w[static_cast<std::size_t>(k - 1 + d)])};
}

}  // namespace ciarlotto
