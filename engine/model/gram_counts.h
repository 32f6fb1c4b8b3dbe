#pragma once

// The counts of every (d+1)-gram of a text, from which a model of a large text at a small depth
// makes all its nodes at once.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/support/cancellation.h"
#include "engine/support/work_share.h"

namespace ciarlotto {

/// One (d+1)-gram of a text, its characters packed as PackedChars packs them, and how often it
/// occurs.
struct GramCount {
    std::uint64_t gram = 0;
    std::uint64_t count = 0;
};

/// The largest depth CountGrams takes: a (d+1)-gram is its own key, packed in one word.
inline constexpr int kMaxGramDepth = 4;

/// The most distinct (d+1)-grams CountGrams takes from a text of `size` bytes when `sparse`. O(1).
std::size_t SparsestGrams(std::size_t size, int depth);

/// The distinct (d+1)-grams at positions 1 .. N-d of `text` (d <= kMaxGramDepth) and their
/// counts, in no order. O(N), shared out among up to 8 threads, each counting a stretch of the
/// text in a table of its own of 32 bytes or less per gram. When `sparse`, nothing when there are
/// more than N / 32 different grams (and 4096), too many for the tables to pay off; found out as
/// soon as one stretch holds that many. Throws Cancelled soon after `cancel` is set; counts the
/// positions it has read in `part`, when given.
std::optional<std::vector<GramCount>> CountGrams(std::string_view text, int depth,
                                                 const CancelFlag* cancel, bool sparse = true,
                                                 SharePart* part = nullptr);

}  // namespace ciarlotto
