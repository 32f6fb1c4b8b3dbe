#include "engine/model/gram_estimate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/model/context_hash.h"
#include "engine/support/available_cores.h"
#include "engine/support/workers.h"

namespace ciarlotto {

namespace {

constexpr int kRegisterBits = 14;
constexpr std::size_t kRegisters = std::size_t{1} << kRegisterBits;
// A worker checks for a cancel request this often.
constexpr std::size_t kChunk = std::size_t{1} << 18;
// Fixed whatever the number of workers, so that the sampled positions, and with them the result,
// do not depend on the cores.
constexpr std::size_t kStretches = 64;

using Registers = std::array<std::uint8_t, kRegisters>;

// The registers of the even stretches and of the odd ones.
struct Sketch {
    Registers even{};
    Registers odd{};
};

std::size_t Positions(std::string_view text, std::size_t length) {
    return text.size() >= length ? text.size() - length + 1 : 0;
}

// Both sketches of the grams in the 64 stretches, `sample` positions in all. Each register keeps
// the highest rank any thread saw, so the threads' share of the stretches changes nothing.
Sketch SketchOf(std::string_view text, std::size_t length, std::size_t sample,
                const CancelFlag* cancel) {
    const std::size_t positions = Positions(text, length);
    // A plain scan: a thread for each MB of the sample, on every core.
    const int workers = static_cast<int>(
        std::clamp<std::size_t>(sample >> 20, 1, static_cast<std::size_t>(AvailableCores())));
    const auto n = static_cast<std::size_t>(workers);
    std::vector<Sketch> sketches(n);
    RunWorkers(workers, [&](int worker) {
        Sketch& own = sketches[static_cast<std::size_t>(worker)];
        for (std::size_t s = static_cast<std::size_t>(worker); s < kStretches; s += n) {
            Registers& registers = s % 2 == 0 ? own.even : own.odd;
            const std::size_t begin = positions * s / kStretches;
            const std::size_t end =
                std::min(positions * (s + 1) / kStretches,
                         begin + (sample * (s + 1) / kStretches - sample * s / kStretches));
            for (std::size_t from = begin; from < end; from += kChunk) {
                ThrowIfCancelled(cancel);
                ForEachContextHash(text, length, from, std::min(end, from + kChunk),
                                   [&](std::size_t, std::uint64_t gram) {
                                       const std::uint64_t hash = MixBits(gram);
                                       const std::size_t at = hash >> (64 - kRegisterBits);
                                       // The rank of the first set bit of the rest; 51 at most.
                                       const auto rank = static_cast<std::uint8_t>(
                                           std::countl_zero((hash << kRegisterBits) | 1) + 1);
                                       registers[at] = std::max(registers[at], rank);
                                   });
            }
        }
    });
    Sketch all = sketches[0];
    for (std::size_t t = 1; t < n; ++t) {
        for (std::size_t r = 0; r < kRegisters; ++r) {
            all.even[r] = std::max(all.even[r], sketches[t].even[r]);
            all.odd[r] = std::max(all.odd[r], sketches[t].odd[r]);
        }
    }
    return all;
}

double Estimate(const Registers& registers) {
    double sum = 0;
    std::size_t zeros = 0;
    for (const std::uint8_t rank : registers) {
        sum += std::ldexp(1.0, -rank);
        zeros += rank == 0 ? 1 : 0;
    }
    const auto m = static_cast<double>(kRegisters);
    const double estimate = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    // Few grams leave registers empty, and those counted empty tell better.
    if (estimate <= 2.5 * m && zeros > 0) return m * std::log(m / static_cast<double>(zeros));
    return estimate;
}

Registers Union(const Sketch& sketch) {
    Registers all;
    for (std::size_t r = 0; r < kRegisters; ++r) all[r] = std::max(sketch.even[r], sketch.odd[r]);
    return all;
}

}  // namespace

std::size_t EstimateDistinctGrams(std::string_view text, std::size_t length, std::size_t sample,
                                  const CancelFlag* cancel) {
    const std::size_t positions = Positions(text, length);
    if (positions == 0) return 0;
    if (sample == 0 || sample > positions) sample = positions;
    const double estimate = Estimate(Union(SketchOf(text, length, sample, cancel)));
    return std::min(sample, static_cast<std::size_t>(std::llround(estimate)));
}

GramEstimate EstimateTextGrams(std::string_view text, std::size_t length, std::size_t sample,
                               const CancelFlag* cancel) {
    const std::size_t positions = Positions(text, length);
    if (positions == 0) return {};
    if (sample == 0 || sample >= positions) {
        return {.Grams = EstimateDistinctGrams(text, length, 0, cancel)};
    }
    const Sketch sketch = SketchOf(text, length, sample, cancel);
    const double all = Estimate(Union(sketch));
    const double half = std::max(1.0, Estimate(sketch.even));
    // Heaps' law, D(n) ~ n^b, with b from the last doubling: that of a text whose new grams grow
    // rarer as it goes only overstates the rest.
    const double growth = std::clamp(std::log2(std::max(all, half) / half), 0.0, 1.0);
    const double whole =
        all * std::pow(static_cast<double>(positions) / static_cast<double>(sample), growth);
    return {.Grams = std::min(positions, static_cast<std::size_t>(std::llround(whole))),
            .Extrapolated = true};
}

}  // namespace ciarlotto
