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
/// among a thread a core, 16 KB each. Throws Cancelled soon after `cancel` is set.
std::size_t EstimateDistinctGrams(std::string_view text, std::size_t length, std::size_t sample = 0,
                                  const CancelFlag* cancel = nullptr);

}  // namespace ciarlotto
