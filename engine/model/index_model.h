#pragma once

// The layouts over an index of the text: a node for each context a walk meets (kIndexAndNodes),
// or only for contexts of several successors, those of one marked in the index and passed by
// (kIndexAndMarks).

#include <memory>

#include "engine/model/context_graph.h"
#include "engine/model/successor_index.h"
#include "engine/model/successor_model.h"

namespace ciarlotto {

template <bool kMarked>
class IndexModel final : public SuccessorModel {
  public:
    /// Indexes `text` in two passes shared out among up to 8 threads (4.125N bytes and a little
    /// more), sorting its buckets ahead on threads of its own when the plan says so; the nodes
    /// made as walks go take at most plan.NodeBytes. Throws Cancelled soon after `cancel` is set.
    IndexModel(SharedBytes text, int depth, const ModelPlan& plan, const CancelFlag* cancel,
               WorkShare* share);

    ContextPlace Locate(std::string_view context) override;
    unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R) const override;
    int Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) override;
    SuccessorCounts Counts(const ContextPlace& place) const override;
    std::size_t Bytes() const override { return index_.Bytes() + graph_.Bytes(); }

  private:
    ContextPlace PlaceOf(ContextGraph::Node node) const;
    ContextGraph::Node MakeNode(std::string_view context, const ContextPlace& place);
    int DrawFromText(Position at, ModelCursor& cursor) const;
    // Draw where the cursor knows neither the node nor the one successor: through the link
    // ahead, or a search. Apart, so that the steps that need neither stay short.
    [[gnu::noinline]] int DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                        RandomSource& random, bool followed);

    SuccessorIndex index_;
    ContextGraph graph_;
};

using IndexAndNodesModel = IndexModel<false>;
using IndexAndMarksModel = IndexModel<true>;

}  // namespace ciarlotto
