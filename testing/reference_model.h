#pragma once

// The successor model and the run exactly as first written down: every step rescans the whole
// working text. Slow (steps x N x d comparisons); here only to check the index against.

#include <string>
#include <string_view>

#include "engine/ciarlotto.h"
#include "engine/support/random_source.h"

namespace reference {

/// The literal scan: positions 1 .. N-d, up to d comparisons each.
ciarlotto::SuccessorCounts CountSuccessors(std::string_view w, int d, std::string_view context);

/// The literal cumulative walk over the 256 counters for a given remainder R.
int WalkTo(const ciarlotto::SuccessorCounts& counts, std::int64_t R);

/// One draw R = floor(T * r) + 1, then WalkTo.
int PickSuccessor(const ciarlotto::SuccessorCounts& counts, ciarlotto::RandomSource& random);

/// The literal redraw loop. Only for texts that have a seed; may take long where spaces are rare.
std::int64_t ChooseSeedStart(std::string_view w, int d, ciarlotto::RandomSource& random);

struct RunOutcome {
    std::string OutText;
    std::string Shown;
    std::int64_t ProgressCount = 0;
    std::int64_t Restarts = 0;
};

/// A whole run without a window: seed, then TargetCount - d steps with the literal scan and walk.
/// The seed comes from the engine's ChooseSeedStart (checked against the loop on its own), so that
/// both runs consume the same draws.
RunOutcome Run(std::string_view w, int d, std::int64_t targetCount, bool foldCase,
               std::uint64_t randomSeed);

}  // namespace reference
