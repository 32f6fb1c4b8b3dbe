#pragma once

// The layout of a whole transition graph: every context's node made before the first draw.

#include "engine/model/successor_model.h"
#include "engine/model/whole_graph.h"

namespace ciarlotto {

class WholeGraphModel final : public SuccessorModel {
  public:
    /// The whole graph of `text` in the plan's shards, its tables sized for the grams the plan
    /// expects and, where it sets one, within its limit (LimitPassed past it). As WholeGraph.
    WholeGraphModel(SharedBytes text, int depth, const ModelPlan& plan, const CancelFlag* cancel,
                    WorkShare* share);

    ContextPlace Locate(std::string_view context) override;
    unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R) const override {
        return graph_.SuccessorAt(place.node, R);
    }
    int Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) override {
        // A context without a successor has no node, and is looked up (a dead end) each time.
        WholeGraph::Node node = cursor.node != kNoModelNode ? cursor.node : Locate(context).node;
        const int code = graph_.Draw(node, random);
        cursor = {.node = node};
        return code;
    }
    SuccessorCounts Counts(const ContextPlace& place) const override {
        return graph_.Counts(place.node);
    }
    std::size_t Bytes() const override { return graph_.Bytes(); }

    /// How the build went. O(1).
    const WholeGraph::BuildFigures& Figures() const { return graph_.Figures(); }

  private:
    WholeGraph graph_;
};

}  // namespace ciarlotto
