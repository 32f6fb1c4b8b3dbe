#pragma once

// A draw from a node of a context graph, shared by the layouts that keep one.

#include <cstdint>

#include "engine/model/context_graph.h"
#include "engine/model/successor_model.h"

namespace ciarlotto {

static_assert(kNoModelNode == ContextGraph::kNoNode);

/// The code the cumulative walk over the successors of `node` reaches at R (1 <= R <= T), and
/// `cursor` moved on to what its edge knows of the next context: its node, else the node ahead
/// or the link to fill in, and where the context occurs. O(k) for k up to 16 successors.
inline int DrawFromNode(const ContextGraph& graph, ContextGraph::Node node, std::uint32_t R,
                        ModelCursor& cursor) {
    using Link = ContextGraph::Link;
    const ContextGraph::Edge edge = graph.EdgeAt(node, R);
    const Link link = graph.LinkAt(edge.linkSlot);
    if (link.IsNext()) {
        cursor = {.node = link.Target()};
        return edge.code;
    }
    const Position next = graph.NextPosition(node, edge.linkSlot);
    if (link.IsNone()) {
        cursor = {.linkSlot = edge.linkSlot, .position = next};
    } else {
        cursor = {.ahead = link.Target(), .position = next};
    }
    return edge.code;
}

}  // namespace ciarlotto
