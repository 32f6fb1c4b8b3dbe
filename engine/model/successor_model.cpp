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

static_assert(ModelCursor{}.node == ContextGraph::kNoNode);
static_assert(ModelCursor{}.ahead == ContextGraph::kNoNode);
static_assert(ContextPlace{}.node == ContextGraph::kNoNode);

constexpr std::uint32_t kNoLink = ModelCursor{}.linkSlot;

// From this many positions on, a text's contexts at depths up to kMaxGramDepth are few beside
// its length, and making all their nodes at once takes less than the index and its first
// searches.
constexpr std::size_t kAllNodesAtOnce = std::size_t{1} << 22;

// Up to this depth a walk meets few contexts of one successor, and keeps to the links of nodes
// best when they have nodes too.
constexpr int kNodesForAll = 4;

// The nodes made as walks go take at most this, or an eighth of the text if that is more.
constexpr std::size_t kNodeBytes = std::size_t{32} << 20;

// A gram's characters are taken apart as a little-endian number: the first in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// The `depth` characters packed in the low bytes of `packed`, as text.
std::string_view Unpacked(std::uint64_t packed, std::size_t depth, char (&bytes)[8]) {
    std::memcpy(bytes, &packed, sizeof bytes);
    return {bytes, depth};
}

// The entries of the index where a place that has no node is.
SuccessorRange RangeOf(const ContextPlace& place) {
    return {place.first, place.T, place.successor, place.occurrence};
}

// Calls visit(code, count, from) for each run of one successor in `range`, in ascending code
// order, `from` being the run's first entry. O(k log T) for k runs; no read for a range that
// carries its one successor.
template <typename Visit>
void ForEachSuccessorRun(const SuccessorIndex& index, const SuccessorRange& range, Visit visit) {
    const std::int64_t end = range.First + range.T;
    for (std::int64_t from = range.First; from < end;) {
        const std::int64_t runEnd =
            range.Successor >= 0 ? end : index.EndOfSuccessorRun(range, from);
        visit(index.SuccessorAt(range, static_cast<std::uint32_t>(from - range.First + 1)),
              static_cast<std::uint32_t>(runEnd - from), from);
        from = runEnd;
    }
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
    // Deeper, a walk comes back to few of the contexts of one successor it meets, but to most of
    // those of several: the frequent ones.
    oneSuccessorFromText_ = depth > kNodesForAll;
    index_ = std::make_unique<SuccessorIndex>(text_, depth, cancel, oneSuccessorFromText_);
    if (nodeBytes == kDefaultNodeBytes) nodeBytes = std::max(kNodeBytes, n / 8);
    graph_ = std::make_unique<ContextGraph>(*text_, depth, nodeBytes, oneSuccessorFromText_);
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

ContextPlace SuccessorModel::Locate(std::string_view context) {
    // A dead end: T is 0, and where there are nodes, a link may lead to it.
    const ContextPlace deadEnd = graph_ ? PlaceOf(ContextGraph::kDeadEndNode) : ContextPlace{};
    if (context.size() != static_cast<std::size_t>(depth_)) return deadEnd;
    const ContextGraph::Node node = graph_ ? graph_->Find(context) : ContextGraph::kNoNode;
    if (node != ContextGraph::kNoNode) return PlaceOf(node);
    // With every node made, a context without one has no successor.
    if (!index_) return deadEnd;
    const SuccessorRange range = index_->Find(context);
    if (range.T == 0) return deadEnd;
    const ContextPlace place{range.T, ContextGraph::kNoNode, range.First, range.Successor,
                             range.Occurrence};
    if (range.Successor >= 0 && oneSuccessorFromText_) return place;
    const ContextGraph::Node made = MakeNode(context, place);
    return made == ContextGraph::kNoNode ? place : PlaceOf(made);
}

ContextGraph::Node SuccessorModel::MakeNode(std::string_view context, const ContextPlace& place) {
    // Its successors, one run of equal ones at a time, each leading to a context that occurs
    // just after the first of its run.
    unsigned char codes[256];
    std::uint32_t counts[256];
    std::uint32_t next[256];
    std::size_t k = 0;
    ForEachSuccessorRun(*index_, RangeOf(place),
                        [&](unsigned char code, std::uint32_t count, std::int64_t from) {
                            codes[k] = code;
                            counts[k] = count;
                            if (oneSuccessorFromText_) {
                                next[k] = static_cast<std::uint32_t>(index_->PositionAt(from) + 1);
                            }
                            ++k;
                        });
    return graph_->Add(context, static_cast<std::uint32_t>(place.occurrence), codes, counts, next,
                       k);
}

unsigned char SuccessorModel::SuccessorAt(const ContextPlace& place, std::uint32_t R) const {
    if (place.node != ContextGraph::kNoNode) return graph_->EdgeAt(place.node, R).code;
    return index_->SuccessorAt(RangeOf(place), R);
}

int SuccessorModel::DrawFromNode(ContextGraph::Node node, std::uint32_t R,
                                 ModelCursor& cursor) const {
    const ContextGraph::Edge edge = graph_->EdgeAt(node, R);
    const ContextGraph::Node link = graph_->Link(edge.linkSlot);
    if (link != ContextGraph::kNoNode && (link & ContextGraph::kAhead) == 0) {
        cursor = {link};
        return edge.code;
    }
    // Positions and link slots are below 2^31, so that kNoPosition reads as -1.
    const auto next = static_cast<std::int32_t>(graph_->NextPosition(node, edge.linkSlot));
    if (link == ContextGraph::kNoNode) {
        cursor = {ContextGraph::kNoNode, ContextGraph::kNoNode,
                  static_cast<std::uint32_t>(edge.linkSlot), next};
    } else {
        cursor = {ContextGraph::kNoNode, link & ~ContextGraph::kAhead, kNoLink, next};
    }
    return edge.code;
}

int SuccessorModel::DrawFromText(std::int64_t at, ModelCursor& cursor) const {
    // The context occurs at `at` with a successor, so the next one occurs one further on.
    cursor.position = static_cast<std::int32_t>(at + 1);
    return static_cast<unsigned char>((*text_)[static_cast<std::size_t>(at + depth_)]);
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
    const std::int64_t position = cursor.position;
    const bool followed = position >= 0 && position + depth_ < std::ssize(*text_);
    if (oneSuccessorFromText_ && followed && index_->HasOneSuccessor(position)) {
        random.Next53();
        cursor.pastOneSuccessor = true;
        return DrawFromText(position, cursor);
    }
    return DrawElsewhere(context, cursor, random, followed);
}

int SuccessorModel::DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                  RandomSource& random, bool followed) {
    const std::int64_t position = cursor.position;
    // Past the contexts of one successor that the last link leads through, all of them known to
    // the index by then, the first that is not is the one whose node the link leads to.
    if (cursor.ahead != ContextGraph::kNoNode && followed) {
        const ContextGraph::Node node = cursor.ahead;
        return DrawFromNode(node, static_cast<std::uint32_t>(random.NextPosition(graph_->T(node))),
                            cursor);
    }
    const ContextPlace place = Locate(context);
    if (cursor.linkSlot != kNoLink && place.node != ContextGraph::kNoNode &&
        !(cursor.pastOneSuccessor && place.node == ContextGraph::kDeadEndNode)) {
        graph_->SetLink(cursor.linkSlot,
                        cursor.pastOneSuccessor ? place.node | ContextGraph::kAhead : place.node);
    }
    const auto R = static_cast<std::uint32_t>(random.NextPosition(place.T));
    if (place.T == 0) {
        cursor = {};
        return kDeadEnd;
    }
    if (place.node != ContextGraph::kNoNode) return DrawFromNode(place.node, R, cursor);
    // From the index. A context of one successor leaves the way to the next node as it was,
    // and the walk where it reads the text already, unless that is the text's end.
    if (place.successor >= 0 && oneSuccessorFromText_) {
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
    ForEachSuccessorRun(*index_, RangeOf(place),
                        [&](unsigned char code, std::uint32_t count, std::int64_t) {
                            counts.Counter[code] = count;
                        });
    return counts;
}

std::size_t SuccessorModel::Bytes() const {
    return (index_ ? index_->Bytes() : 0) + (graph_ ? graph_->Bytes() : 0);
}

}  // namespace ciarlotto
