/*
 * Stores each context's successors as a run of 32-bit words in one growing vector, a node being
 * the index of its first word. Add writes such a run and enters it in the hash table, Find gets
 * from a context to its node, and EdgeAt turns a number drawn from 1 to T into a successor and the
 * place of its link. Since nodes are indices, they stay valid when the vector moves.
 */
#include "engine/model/context_graph.h"

#include <algorithm>
#include <cstring>

#include "engine/model/context_hash.h"

namespace ciarlotto {

namespace {

// Nodes of up to this many successors are searched from the first one; above, by halves.
constexpr std::uint32_t kLinearSearch = 16;

// Nodes start below the bit that marks a link ahead.
constexpr std::size_t kMaxWords = std::size_t{1} << 31;

}  // namespace

ContextGraph::ContextGraph(std::string_view text, int depth, std::size_t byteLimit, bool placed)
    : text_(text), depth_(static_cast<std::size_t>(depth)), byteLimit_(byteLimit), placed_(placed) {
    // A node without successors is two words, T and k, both 0. It takes index 0, so the first node
    // added starts at index 2.
    words_.assign(NodeLayout{0}.Words(placed), 0);  // the dead end
}

bool ContextGraph::Holds(const Slot& slot, std::string_view context, std::uint64_t key) const {
    return slot.key == key && (depth_ <= kPackedContext ||
                               SameChars(text_.data() + slot.position, context.data(), depth_));
}

ContextGraph::Node ContextGraph::Find(std::string_view context) const {
    const std::uint64_t key = ContextHash(context);
    const Slot* slot = slots_.Find(key, [&](const Slot& s) { return Holds(s, context, key); });
    return slot ? slot->value : kNoNode;
}

ContextGraph::Node ContextGraph::Add(std::string_view context, Position position,
                                     const unsigned char* codes, const std::uint32_t* counts,
                                     const Position* next, std::size_t k) {
    const NodeLayout layout{static_cast<std::uint32_t>(k)};
    const std::size_t words = layout.Words(placed_);
    // Checked before anything changes, so a refusal here leaves the graph as it was. A placed node
    // of 5 successors takes 2 + 5 + 5 + 2 + 5 = 19 words, 76 bytes.
    if (UsedBytes() + words * sizeof(std::uint32_t) > byteLimit_ ||
        words_.size() + words > kMaxWords) {
        return kNoNode;
    }
    // The table may double within what the limit leaves beside the words.
    const std::uint64_t key = ContextHash(context);
    Slot* slot = slots_.Insert(
        key, [&](const Slot& s) { return Holds(s, context, key); },
        byteLimit_ - words_.size() * sizeof(std::uint32_t));
    if (!slot) return kNoNode;
    const auto node = static_cast<Node>(words_.size());
    // The fill value marks the links as not yet filled in; the other words are overwritten below.
    // Pointers into the words are taken only after this, as resizing may move them.
    words_.resize(words_.size() + words, Link::None().word_);
    std::uint32_t* at = words_.data() + node;
    std::uint32_t total = 0;
    // Counts 3, 1, 4 are stored as 3, 4, 8, and the last sum is T.
    for (std::size_t e = 0; e < k; ++e) at[layout.Cumulative() + e] = total += counts[e];
    at[NodeLayout::kTotal] = total;
    at[NodeLayout::kSuccessors] = layout.k;
    auto* packed = reinterpret_cast<unsigned char*>(at + layout.Codes());
    std::fill(packed, packed + (k + 3) / 4 * 4, 0);
    std::copy(codes, codes + k, packed);
    if (placed_) std::copy(next, next + k, at + layout.Positions());
    *slot = {key, node, position};
    return node;
}

// Finds the first successor whose cumulative count is at least R: with 3, 4, 8, R 3 gives the
// first, R 4 the second and R 5 to 8 the third. R must not exceed T, as the linear search has no
// other end; the dead end therefore has no edge to ask for.
ContextGraph::Edge ContextGraph::EdgeAt(Node node, std::uint32_t R) const {
    const NodeLayout layout = LayoutOf(node);
    const std::uint32_t* cumulative = words_.data() + node + layout.Cumulative();
    std::uint32_t e = 0;
    if (layout.k <= kLinearSearch) {
        while (cumulative[e] < R) ++e;
    } else {
        e = static_cast<std::uint32_t>(std::lower_bound(cumulative, cumulative + layout.k, R) -
                                       cumulative);
    }
    const auto* codes =
        reinterpret_cast<const unsigned char*>(words_.data() + node + layout.Codes());
    // The slot is an index into all the words, not into the node, so LinkAt and SetLink need no
    // node.
    return {node + layout.Links() + e, codes[e]};
}

SuccessorCounts ContextGraph::Counts(Node node) const {
    SuccessorCounts counts;
    const NodeLayout layout = LayoutOf(node);
    const std::uint32_t* cumulative = words_.data() + node + layout.Cumulative();
    const auto* codes =
        reinterpret_cast<const unsigned char*>(words_.data() + node + layout.Codes());
    // Differences undo the sums: 3, 4, 8 give back 3, 1, 4.
    std::uint32_t below = 0;
    for (std::uint32_t e = 0; e < layout.k; ++e) {
        counts.Counter[codes[e]] = cumulative[e] - below;
        below = cumulative[e];
    }
    counts.T = T(node);
    return counts;
}

std::size_t ContextGraph::UsedBytes() const {
    return words_.size() * sizeof(std::uint32_t) + slots_.Bytes();
}

std::size_t ContextGraph::Bytes() const {
    return words_.capacity() * sizeof(std::uint32_t) + slots_.Bytes();
}

}  // namespace ciarlotto
