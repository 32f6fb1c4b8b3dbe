/*
 * Builds the graph from a model plan and turns a context into its node and total for the calls
 * that follow.
 */
#include "engine/model/whole_graph_model.h"

namespace ciarlotto {

// Cursors and places carry graph nodes unconverted, so both sentinels must be equal for a dead end
// to be recognised.
static_assert(kNoModelNode == WholeGraph::kNoNode);

// The base copies `text` before graph_ moves it; without a Fallback the byte limit is 0, so none
// applies.
WholeGraphModel::WholeGraphModel(SharedBytes text, int depth, const ModelPlan& plan,
                                 const CancelFlag* cancel, WorkShare* share)
    : SuccessorModel(text, depth, plan),
      graph_(std::move(text), depth,
             {.Shards = plan.Shards,
              .ExpectedGrams = plan.ExpectedGrams,
              .ByteLimit = plan.Fallback ? plan.TableBytes : 0,
              .PackedKeys = plan.PackedKeys},
             cancel, share) {}

// A context of any other length than the depth gets kNoNode, hence T = 0.
ContextPlace WholeGraphModel::Locate(std::string_view context) {
    const WholeGraph::Node node = context.size() == static_cast<std::size_t>(depth_)
                                      ? graph_.NodeOf(context)
                                      : WholeGraph::kNoNode;
    return {.T = graph_.T(node), .node = node};
}

}  // namespace ciarlotto
