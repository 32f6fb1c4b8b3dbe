#pragma once

// The layout of all nodes at once: a node for every context, made from the counts of every
// (d+1)-gram of the text, and no index.

#include "engine/model/context_graph.h"
#include "engine/model/successor_model.h"

namespace ciarlotto {

class AllNodesModel final : public SuccessorModel {
  public:
    /// Counts the grams of `text` (depth at most 4) a stretch of the plan at a time, shared out
    /// among up to a thread a stretch, then makes every node and links each edge: O(N) and a
    /// table of 32 bytes or less a gram for each stretch, then O(g log g) for g distinct grams.
    /// Throws LimitPassed where the stretches hold more than plan.GramLimit, and Cancelled soon
    /// after `cancel` is set.
    AllNodesModel(SharedBytes text, int depth, const ModelPlan& plan, const CancelFlag* cancel,
                  WorkShare* share);

    ContextPlace Locate(std::string_view context) override;
    unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R) const override;
    int Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) override;
    SuccessorCounts Counts(const ContextPlace& place) const override;
    std::size_t Bytes() const override { return graph_.Bytes(); }

  private:
    ContextGraph graph_;
};

}  // namespace ciarlotto
