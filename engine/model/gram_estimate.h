#pragma once

// How many distinct grams a text holds, estimated from one pass that keeps no gram: enough to
// tell, before counting them, whether a table of all of them is worth building.

#include <cstddef>
#include <string_view>

#include "engine/support/cancellation.h"

namespace ciarlotto {

/// About how many distinct strings of `length` characters start at positions 0 .. N - length of
/// `text`, within some 2% (the HyperLogLog estimate from 2^14 registers of a 64-bit hash of each);
/// with `sample` less than the positions, of those in 64 stretches spread evenly over the text,
/// `sample` positions in all, which the whole text holds at least. O(N) or O(sample), shared out
/// among a thread a core, 32 KB each; the same whatever the threads. Throws Cancelled soon after
/// `cancel` is set.
std::size_t EstimateDistinctGrams(std::string_view text, std::size_t length, std::size_t sample = 0,
                                  const CancelFlag* cancel = nullptr);

/// The distinct grams of a whole text as a plan weighs them.
struct GramEstimate {
    std::size_t Grams = 0;
    /// Reckoned from a sample of the text, and so less sure than the estimate's own error.
    bool Extrapolated = false;
};

/// EstimateDistinctGrams over the whole text up to `sample` positions; beyond, over `sample` of
/// them, and carried on to the whole text as the count grew from half the stretches to all of
/// them: a count that doubled with the stretches grows with the text, one that stayed the same
/// is all the text has. The same cost.
GramEstimate EstimateTextGrams(std::string_view text, std::size_t length, std::size_t sample,
                               const CancelFlag* cancel = nullptr);

}  // namespace ciarlotto
