#include "engine/successor_model.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/ciarlotto.h"
#include "engine/context_graph.h"
#include "engine/gram_counts.h"
#include "engine/packed_text.h"
#include "engine/successor_index.h"

namespace ciarlotto {

namespace {

static_assert(ModelCursor{}.node == ContextGraph::kNoNode);
static_assert(ContextPlace{}.node == ContextGraph::kNoNode);

constexpr std::size_t kNoLink = ModelCursor{}.linkSlot;

// From this many positions on, a text's contexts at depths up to kMaxGramDepth are few beside
// its length, and making all their nodes at once takes less than the index and its first
// searches.
constexpr std::size_t kAllNodesAtOnce = std::size_t{1} << 22;

// Up to this depth a walk comes back to most contexts it meets.
constexpr int kNodeAtFirstMeeting = 4;
// Up to this depth enough of them to pay for their nodes.
constexpr int kNodesUpTo = 7;

// The nodes made as walks go take at most this, or an eighth of the text if that is more.
constexpr std::size_t kNodeBytes = std::size_t{32} << 20;

// A gram's characters are taken apart as a little-endian number: the first in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// The `depth` characters packed in the low bytes of `packed`, as text.
std::string_view Unpacked(std::uint64_t packed, std::size_t depth, char (&bytes)[8]) {
    std::memcpy(bytes, &packed, sizeof bytes);
    return {bytes, depth};
}

}  // namespace

SuccessorModel::SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel,
                               std::size_t nodeBytes)
    : text_(std::move(text)), depth_(depth) {
    const std::size_t n = text_->size();
    const auto d = static_cast<std::size_t>(depth);
    if (depth <= kMaxGramDepth && n >= kAllNodesAtOnce + d) {
        if (auto grams = CountGrams(*text_, depth, cancel)) {
            BuildAllNodes(*grams);
            return;
        }
    }
    index_ = std::make_unique<SuccessorIndex>(text_, depth, cancel);
    // At larger depths most contexts a walk meets it meets only once: it draws from the index
    // then, and a node is made when it comes back. Deeper still, so few come back that nodes
    // cost more than they save.
    if (depth <= kNodesUpTo) {
        if (nodeBytes == kDefaultNodeBytes) nodeBytes = std::max(kNodeBytes, n / 8);
        graph_ = std::make_unique<ContextGraph>(*text_, depth, nodeBytes);
    }
    nodeOnSecondMeeting_ = depth > kNodeAtFirstMeeting;
}

SuccessorModel::~SuccessorModel() = default;

void SuccessorModel::BuildAllNodes(std::vector<GramCount>& grams) {
    // By context, then by successor: the gram's last character is its successor, in its top byte.
    const auto d = static_cast<std::size_t>(depth_);
    const std::uint64_t contextMask = FirstBytesMask(d);
    const auto sortKey = [&](const GramCount& g) {
        return (g.gram & contextMask) << 8 | g.gram >> (8 * d);
    };
    std::sort(grams.begin(), grams.end(),
              [&](const GramCount& a, const GramCount& b) { return sortKey(a) < sortKey(b); });
    // No limit: there are only as many nodes as CountGrams let through.
    graph_ =
        std::make_unique<ContextGraph>(*text_, depth_, std::numeric_limits<std::size_t>::max());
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
            graph_->Add(Unpacked(context, d, bytes), 0, codes, counts, k);
        made.push_back({context, node, first});
    }
    // Each successor leads to the context of the last d - 1 characters and itself.
    for (const Made& m : made) {
        const std::uint32_t k = graph_->Successors(m.node);
        for (std::uint32_t e = 0; e < k; ++e) {
            const std::uint64_t code = grams[m.first + e].gram >> (8 * d);
            const std::uint64_t next = d == 0 ? 0 : (m.context >> 8 | code << (8 * (d - 1)));
            const ContextGraph::Node to = graph_->Find(Unpacked(next, d, bytes));
            graph_->SetLink(graph_->LinkSlot(m.node, e),
                            to == ContextGraph::kNoNode ? ContextGraph::kDeadEndNode : to);
        }
    }
}

ContextPlace SuccessorModel::PlaceOf(std::uint32_t node) const {
    ContextPlace place;
    place.T = graph_->T(node);
    place.node = node;
    return place;
}

ContextPlace SuccessorModel::Find(std::string_view context) {
    // A dead end: T is 0, and where there are nodes, a link may lead to it.
    const ContextPlace deadEnd = graph_ ? PlaceOf(ContextGraph::kDeadEndNode) : ContextPlace{};
    if (context.size() != static_cast<std::size_t>(depth_)) return deadEnd;
    const ContextGraph::Node node = graph_ ? graph_->Find(context) : ContextGraph::kNoNode;
    if (node != ContextGraph::kNoNode) return PlaceOf(node);
    // With every node made, a context without one has no successor.
    if (!index_) return deadEnd;
    const SuccessorRange range = index_->Find(context);
    if (range.T == 0) return deadEnd;
    ContextPlace place{range.T, ContextGraph::kNoNode, range.First, range.Successor};
    if (!graph_ || (nodeOnSecondMeeting_ && !graph_->MetBefore(context))) return place;
    // Its successors, one run of equal ones at a time.
    unsigned char codes[256];
    std::uint32_t counts[256];
    std::size_t k = 0;
    const std::int64_t end = range.First + range.T;
    for (std::int64_t from = range.First; from < end; ++k) {
        const std::int64_t runEnd =
            range.Successor >= 0 ? end : index_->EndOfSuccessorRun(range, from);
        codes[k] = index_->SuccessorAt(range, static_cast<std::uint32_t>(from - range.First + 1));
        counts[k] = static_cast<std::uint32_t>(runEnd - from);
        from = runEnd;
    }
    const ContextGraph::Node made = graph_->Add(
        context, static_cast<std::uint32_t>(index_->PositionAt(range.First)), codes, counts, k);
    return made == ContextGraph::kNoNode ? place : PlaceOf(made);
}

ContextPlace SuccessorModel::Locate(std::string_view context, ModelCursor& cursor) {
    if (cursor.node != ContextGraph::kNoNode) return PlaceOf(cursor.node);
    const ContextPlace place = Find(context);
    if (cursor.linkSlot != kNoLink && place.node != ContextGraph::kNoNode) {
        graph_->SetLink(cursor.linkSlot, place.node);
    }
    return place;
}

unsigned char SuccessorModel::SuccessorAt(const ContextPlace& place, std::uint32_t R,
                                          ModelCursor& cursor) {
    if (place.node == ContextGraph::kNoNode) {
        cursor = {};
        return index_->SuccessorAt({place.first, place.T, place.successor}, R);
    }
    const ContextGraph::Edge edge = graph_->EdgeAt(place.node, R);
    const ContextGraph::Node link = graph_->Link(edge.linkSlot);
    cursor = link != ContextGraph::kNoNode ? ModelCursor{link, kNoLink}
                                           : ModelCursor{ContextGraph::kNoNode, edge.linkSlot};
    return edge.code;
}

SuccessorCounts SuccessorModel::Counts(const ContextPlace& place) const {
    if (place.node != ContextGraph::kNoNode) return graph_->Counts(place.node);
    SuccessorCounts counts;
    const SuccessorRange range{place.first, place.T, place.successor};
    const std::int64_t end = range.First + range.T;
    for (std::int64_t from = range.First; from < end;) {
        const std::int64_t runEnd = index_->EndOfSuccessorRun(range, from);
        const auto R = static_cast<std::uint32_t>(from - range.First + 1);
        counts.Counter[index_->SuccessorAt(range, R)] = static_cast<std::uint32_t>(runEnd - from);
        from = runEnd;
    }
    counts.T = range.T;
    return counts;
}

std::size_t SuccessorModel::Bytes() const {
    return (index_ ? index_->Bytes() : 0) + (graph_ ? graph_->Bytes() : 0);
}

SuccessorCounts CountSuccessors(SuccessorModel& model, std::string_view context) {
    ModelCursor fresh;
    return model.Counts(model.Locate(context, fresh));
}

int PickSuccessor(SuccessorModel& model, std::string_view context, ModelCursor& cursor,
                  RandomSource& random) {
    const ContextPlace place = model.Locate(context, cursor);
    const auto R = static_cast<std::uint32_t>(random.NextPosition(place.T));
    if (place.T == 0) {
        cursor = {};
        return kDeadEnd;
    }
    return model.SuccessorAt(place, R, cursor);
}

}  // namespace ciarlotto
