#pragma once

#include <cstdint>

namespace ciarlotto {

// A draw r in [0, 1) is carried as a 53-bit integer k with r = k / 2^53, so that scaling it to a
// range is exact integer arithmetic and never rounds up to the range's end.
inline constexpr std::uint64_t kDrawScale = std::uint64_t{1} << 53;

/// floor(n * k / 2^53) + 1 for a draw k < 2^53: a position 1..n for n >= 1, and 1 for n <= 0. O(1).
inline std::int64_t ScaleDraw(std::int64_t n, std::uint64_t k) {
    if (n <= 0) return 1;
    const unsigned __int128 product = static_cast<unsigned __int128>(n) * k;
    return static_cast<std::int64_t>(product >> 53) + 1;
}

/// Uniform draws from xoshiro256**, reproducible from a 64-bit seed. 32 bytes, O(1) a draw.
class RandomSource {
  public:
    /// A source whose sequence is fixed by `seed` (expanded with splitmix64).
    explicit RandomSource(std::uint64_t seed);

    /// A seed from the clock, as every interactive run takes; kept, it gives the run again.
    static std::uint64_t ClockSeed();

    /// The next draw as k in [0, 2^53). Inline: every step of a walk takes one.
    std::uint64_t Next53() {
        const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = RotateLeft(state_[3], 45);
        return result >> 11;
    }

    /// The next draw r in [0, 1), exactly k / 2^53.
    double NextUnit() { return static_cast<double>(Next53()) / static_cast<double>(kDrawScale); }

    /// The next draw scaled to a position: floor(n * r) + 1.
    std::int64_t NextPosition(std::int64_t n) { return ScaleDraw(n, Next53()); }

  private:
    static std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t state_[4];
};

}  // namespace ciarlotto
