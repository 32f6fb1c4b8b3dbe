#pragma once

// Plans that ask for one layout of the model on a small text, as the tests and the fuzz target
// try every layout where a fault shows in a few bytes.

#include <cstddef>

#include "engine/model/model_plan.h"

namespace testing_support {

/// How an asked-for layout is laid out beyond the layout itself.
struct Asked {
    /// The index's buckets split, and its buckets of 16 positions or more taken as huge, as on a
    /// text of millions of positions.
    bool IndexAsLarge = true;
    /// Room for a few nodes only beside the table that finds them: the rest drawn from the index.
    bool FewNodes = false;
    /// The index's buckets sorted ahead on other threads while the walk goes.
    bool SortAhead = false;
};

inline ciarlotto::ModelPlan AskedPlan(ciarlotto::ModelLayout layout, std::size_t size, int depth,
                                      Asked asked = {}) {
    ciarlotto::ModelPlan plan = ciarlotto::PlanOfLayout(layout, size, depth);
    plan.IndexAsLarge = asked.IndexAsLarge;
    plan.SortAhead = asked.SortAhead;
    // The table that finds the nodes takes 64 KB of it.
    if (asked.FewNodes) plan.NodeBytes = (64 + 4) << 10;
    return plan;
}

}  // namespace testing_support
