#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace ciarlotto {

/// How much of long work is done, in thousandths: raised by the work on any of its threads,
/// read by the thread that waits for it, to show it. Never goes back, also when the work takes
/// another way part-way (what is left of the share is then that way's).
struct WorkShare {
    static constexpr std::uint32_t kWhole = 1000;
    std::atomic<std::uint32_t> thousandths{0};
};

/// The share done, 0 .. WorkShare::kWhole. One relaxed load.
inline std::uint32_t ShareDone(const WorkShare& share) {
    return share.thousandths.load(std::memory_order_relaxed);
}

/// Raises `share` (when given) to `thousandths`, unless it is there already. A relaxed
/// compare-and-swap or two: cheap enough for every cancel check.
inline void RaiseShare(WorkShare* share, std::uint32_t thousandths) {
    if (share == nullptr) return;
    thousandths = std::min(thousandths, WorkShare::kWhole);
    std::uint32_t now = share->thousandths.load(std::memory_order_relaxed);
    while (now < thousandths &&
           !share->thousandths.compare_exchange_weak(now, thousandths, std::memory_order_relaxed)) {
    }
}

/// One part of long work, from `from` to `to` thousandths of the whole, in `total` steps that
/// any of its threads may count as they are done. The counting is one relaxed addition.
struct SharePart {
    WorkShare* share = nullptr;
    std::uint32_t from = 0, to = 0;
    std::uint64_t total = 1;
    std::atomic<std::uint64_t> done{0};

    SharePart(WorkShare* of, std::uint32_t start, std::uint32_t end, std::uint64_t steps)
        : share(of),
          from(start),
          to(std::max(start, end)),
          total(std::max<std::uint64_t>(steps, 1)) {
        RaiseShare(share, from);
    }
    /// Counts `steps` more as done.
    void Add(std::uint64_t steps) {
        if (share == nullptr) return;
        const std::uint64_t now = done.fetch_add(steps, std::memory_order_relaxed) + steps;
        RaiseShare(share,
                   from + static_cast<std::uint32_t>((to - from) * std::min(now, total) / total));
    }
};

/// Where a part of `share` should start when the work before it is done, for work whose end
/// part it is: what is done already, so that the share never goes back.
inline std::uint32_t ShareFrom(const WorkShare* share) {
    return share == nullptr ? 0 : ShareDone(*share);
}

}  // namespace ciarlotto
