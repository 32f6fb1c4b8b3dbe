#pragma once

#include <cstdint>

namespace ciarlotto {

// A draw r in [0, 1) is carried as a 53-bit integer k with r = k / 2^53, so that scaling it to a
// range is exact integer arithmetic and never rounds up to the range's end.
inline constexpr std::uint64_t kDrawScale = std::uint64_t{1} << 53;

/// floor(n * k / 2^53) + 1 for a draw k < 2^53: a position 1..n for n >= 1, and 1 for n <= 0. O(1).
std::int64_t ScaleDraw(std::int64_t n, std::uint64_t k);

/// Uniform draws from xoshiro256**, reproducible from a 64-bit seed. 32 bytes, O(1) a draw.
class RandomSource {
  public:
    /// A source whose sequence is fixed by `seed` (expanded with splitmix64).
    explicit RandomSource(std::uint64_t seed);

    /// A seed from the clock, as every interactive run takes; kept, it gives the run again.
    static std::uint64_t ClockSeed();

    /// The next draw as k in [0, 2^53).
    std::uint64_t Next53();

    /// The next draw r in [0, 1), exactly k / 2^53.
    double NextUnit() { return static_cast<double>(Next53()) / static_cast<double>(kDrawScale); }

    /// The next draw scaled to a position: floor(n * r) + 1.
    std::int64_t NextPosition(std::int64_t n) { return ScaleDraw(n, Next53()); }

  private:
    std::uint64_t state_[4];
};

}  // namespace ciarlotto
