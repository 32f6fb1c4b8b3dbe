#include "engine/model/successor_model.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/model/context_graph.h"
#include "engine/model/gram_counts.h"
#include "engine/model/packed_text.h"
#include "engine/model/successor_index.h"

namespace ciarlotto {

namespace {

using Link = ContextGraph::Link;
static_assert(kNoModelNode == ContextGraph::kNoNode);

// From this many positions on, a text's contexts at depths up to kMaxGramDepth are few beside
// its length, and making all their nodes at once takes less than the index and its first
// searches.
constexpr std::size_t kAllNodesAtOnce = std::size_t{1} << 22;

// Up to this depth a walk meets few contexts of one successor, and keeps to the links of nodes
// best when they have nodes too. Deeper, a walk comes back to few of the contexts of one
// successor it meets, but to most of those of several: the frequent ones.
constexpr int kNodesForAll = 4;

// The nodes made as walks go take at most this, or an eighth of the text if that is more.
constexpr std::size_t kNodeBytes = std::size_t{32} << 20;

// What an index laid out as on a large text takes as a huge bucket.
constexpr std::uint32_t kSmallHugeBucket = 16;

// A gram's characters are taken apart as a little-endian number: the first in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// The `depth` characters packed in the low bytes of `packed`, as text.
std::string_view Unpacked(std::uint64_t packed, std::size_t depth, char (&bytes)[8]) {
    std::memcpy(bytes, &packed, sizeof bytes);
    return {bytes, depth};
}

// The entries of the index where a place that has no node is.
SuccessorRange RangeOf(const ContextPlace& place) {
    return {.First = place.first,
            .T = place.T,
            .Successor = place.successor,
            .Occurrence = place.occurrence};
}

// Calls visit(code, count, from) for each run of one successor in `range`, in ascending code
// order, `from` being the run's first entry. O(k log T) for k runs; no read for a range that
// carries its one successor.
template <typename Visit>
void ForEachSuccessorRun(const SuccessorIndex& index, const SuccessorRange& range, Visit visit) {
    const Position end = range.First + range.T;
    for (Position from = range.First; from < end;) {
        const Position runEnd = range.Successor >= 0 ? end : index.EndOfSuccessorRun(range, from);
        visit(index.SuccessorAt(range, from - range.First + 1), runEnd - from, from);
        from = runEnd;
    }
}

}  // namespace

ModelLayout ChooseLayout(std::size_t size, int depth) {
    if (depth <= kMaxGramDepth && size >= kAllNodesAtOnce + static_cast<std::size_t>(depth)) {
        return ModelLayout::kAllNodes;
    }
    return depth > kNodesForAll ? ModelLayout::kIndexAndMarks : ModelLayout::kIndexAndNodes;
}

SuccessorModel::SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel,
                               const ModelOptions& options)
    : text_(std::move(text)),
      depth_(depth),
      layout_(options.Layout.value_or(ChooseLayout(text_->size(), depth))) {
    if (layout_ == ModelLayout::kAllNodes) {
        // However many grams there are, if this layout was asked for.
        const bool sparse = !options.Layout;
        auto grams =
            depth <= kMaxGramDepth ? CountGrams(*text_, depth, cancel, sparse) : std::nullopt;
        if (grams) {
            BuildAllNodes(*grams);
            return;
        }
        layout_ = ModelLayout::kIndexAndNodes;
    }
    IndexOptions indexOptions{.Marked = Marked()};
    if (options.IndexAsLarge) {
        indexOptions.Split = true;
        indexOptions.HugeBucket = kSmallHugeBucket;
    }
    index_ = std::make_unique<SuccessorIndex>(text_, depth, cancel, indexOptions);
    const std::size_t nodeBytes =
        options.NodeBytes != 0 ? options.NodeBytes : std::max(kNodeBytes, text_->size() / 8);
    graph_ = std::make_unique<ContextGraph>(*text_, depth, nodeBytes, Marked());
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
    graph_ = std::make_unique<ContextGraph>(*text_, depth_, std::numeric_limits<std::size_t>::max(),
                                            false);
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
            graph_->Add(Unpacked(context, d, bytes), 0, codes, counts, nullptr, k);
        made.push_back({context, node, first});
    }
    // Each successor leads to the context of the last d - 1 characters and itself.
    for (const Made& m : made) {
        const std::uint32_t k = graph_->Successors(m.node);
        for (std::uint32_t e = 0; e < k; ++e) {
            const std::uint64_t code = grams[m.first + e].gram >> (8 * d);
            const std::uint64_t next = d == 0 ? 0 : (m.context >> 8 | code << (8 * (d - 1)));
            const ContextGraph::Node to = graph_->Find(Unpacked(next, d, bytes));
            graph_->SetLink(
                graph_->LinkSlot(m.node, e),
                Link::To(to == ContextGraph::kNoNode ? ContextGraph::kDeadEndNode : to));
        }
    }
}

ContextPlace SuccessorModel::PlaceOf(ContextGraph::Node node) const {
    return {.T = graph_->T(node), .node = node};
}

ContextPlace SuccessorModel::Locate(std::string_view context) {
    // A dead end: T is 0, and a link may lead to it.
    const ContextPlace deadEnd = PlaceOf(ContextGraph::kDeadEndNode);
    if (context.size() != static_cast<std::size_t>(depth_)) return deadEnd;
    const ContextGraph::Node node = graph_->Find(context);
    if (node != ContextGraph::kNoNode) return PlaceOf(node);
    // With every node made, a context without one has no successor.
    if (layout_ == ModelLayout::kAllNodes) return deadEnd;
    const SuccessorRange range = index_->Find(context);
    if (range.T == 0) return deadEnd;
    const ContextPlace place{.T = range.T,
                             .first = range.First,
                             .successor = range.Successor,
                             .occurrence = range.Occurrence};
    if (range.Successor >= 0 && Marked()) return place;
    const ContextGraph::Node made = MakeNode(context, place);
    return made == ContextGraph::kNoNode ? place : PlaceOf(made);
}

ContextGraph::Node SuccessorModel::MakeNode(std::string_view context, const ContextPlace& place) {
    // Its successors, one run of equal ones at a time, each leading to a context that occurs
    // just after the first of its run.
    unsigned char codes[256];
    std::uint32_t counts[256];
    Position next[256];
    std::size_t k = 0;
    ForEachSuccessorRun(*index_, RangeOf(place),
                        [&](unsigned char code, std::uint32_t count, Position from) {
                            codes[k] = code;
                            counts[k] = count;
                            if (Marked()) next[k] = index_->PositionAt(from) + 1;
                            ++k;
                        });
    return graph_->Add(context, place.occurrence, codes, counts, next, k);
}

unsigned char SuccessorModel::SuccessorAt(const ContextPlace& place, std::uint32_t R) const {
    if (place.node != ContextGraph::kNoNode) return graph_->EdgeAt(place.node, R).code;
    return index_->SuccessorAt(RangeOf(place), R);
}

int SuccessorModel::DrawFromNode(ContextGraph::Node node, std::uint32_t R,
                                 ModelCursor& cursor) const {
    const ContextGraph::Edge edge = graph_->EdgeAt(node, R);
    const Link link = graph_->LinkAt(edge.linkSlot);
    if (link.IsNext()) {
        cursor = {.node = link.Target()};
        return edge.code;
    }
    const Position next = graph_->NextPosition(node, edge.linkSlot);
    if (link.IsNone()) {
        cursor = {.linkSlot = edge.linkSlot, .position = next};
    } else {
        cursor = {.ahead = link.Target(), .position = next};
    }
    return edge.code;
}

int SuccessorModel::DrawFromText(Position at, ModelCursor& cursor) const {
    // The context occurs at `at` with a successor, so the next one occurs one further on.
    cursor.position = at + 1;
    return static_cast<unsigned char>((*text_)[at + static_cast<std::size_t>(depth_)]);
}

int SuccessorModel::Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) {
    if (cursor.node != ContextGraph::kNoNode) {
        const auto R = static_cast<std::uint32_t>(random.NextPosition(graph_->T(cursor.node)));
        if (cursor.node == ContextGraph::kDeadEndNode) {
            cursor = {};
            return kDeadEnd;
        }
        return DrawFromNode(cursor.node, R, cursor);
    }
    // The context occurs at `position`; when the index knows it to have one successor, that is
    // the character after it there. An occurrence that ends the text has no bit set: it is
    // looked up, and found a dead end unless the context occurs elsewhere.
    const Position position = cursor.position;
    const bool followed =
        position != kNoPosition && position + static_cast<std::size_t>(depth_) < text_->size();
    if (Marked() && followed && index_->HasOneSuccessor(position)) {
        random.Next53();
        cursor.pastOneSuccessor = true;
        return DrawFromText(position, cursor);
    }
    return DrawElsewhere(context, cursor, random, followed);
}

int SuccessorModel::DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                  RandomSource& random, bool followed) {
    const Position position = cursor.position;
    // Past the contexts of one successor that the last link leads through, all of them known to
    // the index by then, the first that is not is the one whose node the link leads to.
    if (cursor.ahead != ContextGraph::kNoNode && followed) {
        const ContextGraph::Node node = cursor.ahead;
        return DrawFromNode(node, static_cast<std::uint32_t>(random.NextPosition(graph_->T(node))),
                            cursor);
    }
    const ContextPlace place = Locate(context);
    if (cursor.linkSlot != kNoModelNode && place.node != ContextGraph::kNoNode &&
        !(cursor.pastOneSuccessor && place.node == ContextGraph::kDeadEndNode)) {
        graph_->SetLink(cursor.linkSlot,
                        cursor.pastOneSuccessor ? Link::Ahead(place.node) : Link::To(place.node));
    }
    const auto R = static_cast<std::uint32_t>(random.NextPosition(place.T));
    if (place.T == 0) {
        cursor = {};
        return kDeadEnd;
    }
    if (place.node != ContextGraph::kNoNode) return DrawFromNode(place.node, R, cursor);
    // From the index. A context of one successor leaves the way to the next node as it was,
    // and the walk where it reads the text already, unless that is the text's end.
    if (place.successor >= 0 && Marked()) {
        cursor.pastOneSuccessor = true;
        return DrawFromText(followed ? position : place.occurrence, cursor);
    }
    cursor = {};
    return DrawFromText(index_->PositionAt(place.first + R - 1), cursor);
}

SuccessorCounts SuccessorModel::Counts(const ContextPlace& place) const {
    if (place.node != ContextGraph::kNoNode) return graph_->Counts(place.node);
    SuccessorCounts counts;
    counts.T = place.T;
    ForEachSuccessorRun(
        *index_, RangeOf(place),
        [&](unsigned char code, std::uint32_t count, Position) { counts.Counter[code] = count; });
    return counts;
}

std::size_t SuccessorModel::Bytes() const {
    return (index_ ? index_->Bytes() : 0) + graph_->Bytes();
}

}  // namespace ciarlotto
