/*
 * Estimates how many different grams a text holds without storing them. Workers hash the grams of
 * their stretches, and each hash picks a register and offers it a rank that is rarer the higher it
 * is. The registers keep the highest rank seen, are merged into one set, and their ranks then give
 * the estimate.
 */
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

}  // namespace

std::size_t EstimateDistinctGrams(std::string_view text, std::size_t length, std::size_t sample,
                                  const CancelFlag* cancel) {
    const std::size_t positions = text.size() >= length ? text.size() - length + 1 : 0;
    if (positions == 0) return 0;
    if (sample == 0 || sample > positions) sample = positions;
    // A plain scan: a thread for each MB of the sample, on every core.
    const int workers = static_cast<int>(
        std::clamp<std::size_t>(sample >> 20, 1, static_cast<std::size_t>(AvailableCores())));
    const auto n = static_cast<std::size_t>(workers);
    std::vector<Registers> registers(n, Registers{});
    RunWorkers(workers, [&](int worker) {
        Registers& own = registers[static_cast<std::size_t>(worker)];
        for (std::size_t s = static_cast<std::size_t>(worker); s < kStretches; s += n) {
            // With 1000 positions and a sample of 100, stretch 1 begins at 15 and takes 3 - 1 = 2
            // positions, 15 and 16. Ending no later than the next stretch begins keeps stretches
            // from overlapping.
            const std::size_t begin = positions * s / kStretches;
            const std::size_t end =
                std::min(positions * (s + 1) / kStretches,
                         begin + (sample * (s + 1) / kStretches - sample * s / kStretches));
            for (std::size_t from = begin; from < end; from += kChunk) {
                ThrowIfCancelled(cancel);
                ForEachContextHash(text, length, from, std::min(end, from + kChunk),
                                   [&](std::size_t, std::uint64_t gram) {
                                       // Grams of up to 8 characters are their own hash, so short
                                       // ones would leave the top bits, which pick the register,
                                       // alike without mixing.
                                       const std::uint64_t hash = MixBits(gram);
                                       const std::size_t at = hash >> (64 - kRegisterBits);
                                       // The rank of the first set bit of the rest; 51 at most.
                                       const auto rank = static_cast<std::uint8_t>(
                                           std::countl_zero((hash << kRegisterBits) | 1) + 1);
                                       // A repeated gram has the same register and rank, so it
                                       // changes nothing: this is what makes the count one of
                                       // distinct grams.
                                       own[at] = std::max(own[at], rank);
                                   });
            }
        }
    });
    for (std::size_t t = 1; t < n; ++t) {
        for (std::size_t r = 0; r < kRegisters; ++r) {
            registers[0][r] = std::max(registers[0][r], registers[t][r]);
        }
    }
    double sum = 0;
    std::size_t zeros = 0;
    for (const std::uint8_t rank : registers[0]) {
        sum += std::ldexp(1.0, -rank);
        zeros += rank == 0 ? 1 : 0;
    }
    const auto m = static_cast<double>(kRegisters);
    // With all 16384 registers empty this formula would still give about 11817, hence the second
    // one for estimates up to 40960: 8192 empty registers give 16384 * ln 2, about 11357.
    double estimate = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    // Few grams leave registers empty, and those counted empty tell better.
    if (estimate <= 2.5 * m && zeros > 0) estimate = m * std::log(m / static_cast<double>(zeros));
    // An estimate may overshoot, but there cannot be more distinct grams than positions sampled.
    return std::min(sample, static_cast<std::size_t>(std::llround(estimate)));
}

}  // namespace ciarlotto
