#include "engine/support/random_source.h"

#include <chrono>

namespace ciarlotto {

std::int64_t ScaleDraw(std::int64_t n, std::uint64_t k) {
    if (n <= 0) return 1;
    const unsigned __int128 product = static_cast<unsigned __int128>(n) * k;
    return static_cast<std::int64_t>(product >> 53) + 1;
}

namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

RandomSource::RandomSource(std::uint64_t seed) {
    for (auto& word : state_) word = SplitMix64(seed);
}

std::uint64_t RandomSource::ClockSeed() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(now.count()) ^
           (static_cast<std::uint64_t>(steady.count()) << 17);
}

std::uint64_t RandomSource::Next53() {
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

}  // namespace ciarlotto
