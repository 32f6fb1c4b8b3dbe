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

/// The distinct (d+1)-grams at positions 1 .. N-d of `text` (d <= kMaxGramDepth) and their
/// counts, in no order. O(N): the text cut into `stretches` stretches, each counted in a table of
/// its own of 32 bytes or less a gram, shared out among up to a thread a stretch (the tables are
/// the same whatever the threads), then added up. Nothing where a stretch, or all of them, hold
/// more than `limit` distinct grams (0: no limit), found out as soon as a stretch does. Throws
/// Cancelled soon after `cancel` is set; counts the positions it has read in `part`, when given.
std::optional<std::vector<GramCount>> CountGrams(std::string_view text, int depth, int stretches,
                                                 std::size_t limit, const CancelFlag* cancel,
                                                 SharePart* part = nullptr);

}  // namespace ciarlotto
