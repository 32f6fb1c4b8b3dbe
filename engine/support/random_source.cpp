/*
 * Expands a 64-bit seed into the generator's four state words, and mixes two clock readings into
 * such a seed.
 */
#include "engine/support/random_source.h"

#include <chrono>

namespace ciarlotto {

namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

RandomSource::RandomSource(std::uint64_t seed) {
    // Each call advances `seed`, so the four words differ and cannot all be zero, a state
    // xoshiro256** never leaves.
    for (auto& word : state_) word = SplitMix64(seed);
}

std::uint64_t RandomSource::ClockSeed() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    // Unshifted, two clocks with equal counts would cancel to 0.
    return static_cast<std::uint64_t>(now.count()) ^
           (static_cast<std::uint64_t>(steady.count()) << 17);
}

}  // namespace ciarlotto
