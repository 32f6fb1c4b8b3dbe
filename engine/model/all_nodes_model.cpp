#include "engine/model/all_nodes_model.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/model/gram_counts.h"
#include "engine/model/node_draw.h"
#include "engine/model/packed_text.h"

namespace ciarlotto {

namespace {

using Link = ContextGraph::Link;

// A gram's characters are taken apart as a little-endian number: the first in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// The `depth` characters packed in the low bytes of `packed`, as text.
std::string_view Unpacked(std::uint64_t packed, std::size_t depth, char (&bytes)[8]) {
    std::memcpy(bytes, &packed, sizeof bytes);
    return {bytes, depth};
}

// The grams of the text, counted a stretch at a time; the limit passed throws.
std::vector<GramCount> Counted(std::string_view w, int depth, const ModelPlan& plan,
                               const CancelFlag* cancel, WorkShare* share) {
    // Counting reads the text; the nodes are made from the grams, far fewer.
    SharePart counting(share, ShareFrom(share), 900,
                       w.size() - std::min(w.size(), static_cast<std::size_t>(depth)));
    const std::size_t limit = plan.Fallback ? plan.GramLimit : 0;
    auto grams = CountGrams(w, depth, plan.Stretches, limit, cancel, &counting);
    if (!grams) throw LimitPassed();
    return std::move(*grams);
}

// Every node, made from its grams sorted by context, then each edge linked to the node of the
// context it leads to.
void MakeAllNodes(ContextGraph& graph, std::size_t d, std::vector<GramCount>& grams) {
    // By context, then by successor: the gram's last character is its successor, in its top byte.
    const std::uint64_t contextMask = FirstBytesMask(d);
    const auto sortKey = [&](const GramCount& g) {
        return (g.gram & contextMask) << 8 | g.gram >> (8 * d);
    };
    std::sort(grams.begin(), grams.end(),
              [&](const GramCount& a, const GramCount& b) { return sortKey(a) < sortKey(b); });
    struct Made {
        std::uint64_t context;
        ContextGraph::Node node;
        std::size_t first;  // its first gram
    };
    std::vector<Made> made;
    unsigned char codes[256];
    std::uint32_t counts[256];
    char bytes[8];
    for (std::size_t g = 0; g < grams.size();) {
        const std::uint64_t context = grams[g].gram & contextMask;
        std::size_t k = 0;
        const std::size_t first = g;
        for (; g < grams.size() && (grams[g].gram & contextMask) == context; ++g, ++k) {
            codes[k] = static_cast<unsigned char>(grams[g].gram >> (8 * d));
            counts[k] = static_cast<std::uint32_t>(grams[g].count);
        }
        const ContextGraph::Node node =
            graph.Add(Unpacked(context, d, bytes), 0, codes, counts, nullptr, k);
        made.push_back({context, node, first});
    }
    // Each successor leads to the context of the last d - 1 characters and itself.
    for (const Made& m : made) {
        const std::uint32_t k = graph.Successors(m.node);
        for (std::uint32_t e = 0; e < k; ++e) {
            const std::uint64_t code = grams[m.first + e].gram >> (8 * d);
            const std::uint64_t next = d == 0 ? 0 : (m.context >> 8 | code << (8 * (d - 1)));
            const ContextGraph::Node to = graph.Find(Unpacked(next, d, bytes));
            graph.SetLink(graph.LinkSlot(m.node, e),
                          Link::To(to == ContextGraph::kNoNode ? ContextGraph::kDeadEndNode : to));
        }
    }
}

}  // namespace

AllNodesModel::AllNodesModel(SharedBytes text, int depth, const ModelPlan& plan,
                             const CancelFlag* cancel, WorkShare* share)
    : SuccessorModel(std::move(text), depth, plan),
      // No limit: there are only as many nodes as the grams counted.
      graph_(*text_, depth, std::numeric_limits<std::size_t>::max(), false) {
    std::vector<GramCount> grams = Counted(*text_, depth, plan, cancel, share);
    MakeAllNodes(graph_, static_cast<std::size_t>(depth), grams);
}

ContextPlace AllNodesModel::Locate(std::string_view context) {
    // With every node made, a context without one has no successor: the dead end, T 0.
    ContextGraph::Node node = ContextGraph::kNoNode;
    if (context.size() == static_cast<std::size_t>(depth_)) node = graph_.Find(context);
    if (node == ContextGraph::kNoNode) node = ContextGraph::kDeadEndNode;
    return {.T = graph_.T(node), .node = node};
}

unsigned char AllNodesModel::SuccessorAt(const ContextPlace& place, std::uint32_t R) const {
    return graph_.EdgeAt(place.node, R).code;
}

int AllNodesModel::Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) {
    // Every link is filled in: the cursor knows the next node, unless the walk just jumped.
    const ContextGraph::Node node =
        cursor.node != kNoModelNode ? cursor.node : Locate(context).node;
    const auto R = static_cast<std::uint32_t>(random.NextPosition(graph_.T(node)));
    if (node == ContextGraph::kDeadEndNode) {
        cursor = {};
        return kDeadEnd;
    }
    return DrawFromNode(graph_, node, R, cursor);
}

SuccessorCounts AllNodesModel::Counts(const ContextPlace& place) const {
    return graph_.Counts(place.node);
}

}  // namespace ciarlotto
