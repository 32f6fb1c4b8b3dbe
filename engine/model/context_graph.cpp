#include "engine/model/context_graph.h"

#include <algorithm>
#include <cstring>

#include "engine/model/context_hash.h"

namespace ciarlotto {

namespace {

// Nodes of up to this many successors are searched from the first one; above, by halves.
constexpr std::uint32_t kLinearSearch = 16;

}  // namespace

ContextGraph::ContextGraph(std::string_view text, int depth, std::size_t byteLimit, bool placed)
    : text_(text), depth_(static_cast<std::size_t>(depth)), byteLimit_(byteLimit), placed_(placed) {
    words_ = {0, 0};  // the dead end
}

bool ContextGraph::Holds(const Slot& slot, std::string_view context, std::uint64_t key) const {
    return slot.key == key &&
           (depth_ <= kPackedContext ||
            std::memcmp(text_.data() + slot.position, context.data(), depth_) == 0);
}

ContextGraph::Node ContextGraph::Find(std::string_view context) const {
    const std::uint64_t key = ContextHash(context);
    const Slot* slot = slots_.Find(key, [&](const Slot& s) { return Holds(s, context, key); });
    return slot ? slot->value : kNoNode;
}

ContextGraph::Node ContextGraph::Add(std::string_view context, std::uint32_t position,
                                     const unsigned char* codes, const std::uint32_t* counts,
                                     const std::uint32_t* next, std::size_t k) {
    const std::size_t words = kHeader + (placed_ ? 3 : 2) * k + (k + 3) / 4;
    if (UsedBytes() + words * sizeof(std::uint32_t) > byteLimit_ ||
        words_.size() + words > kAhead) {
        return kNoNode;
    }
    // The table may double within what the limit leaves beside the words.
    const std::uint64_t key = ContextHash(context);
    Slot* slot = slots_.Insert(
        key, [&](const Slot& s) { return Holds(s, context, key); },
        byteLimit_ - words_.size() * sizeof(std::uint32_t));
    if (!slot) return kNoNode;
    const auto node = static_cast<Node>(words_.size());
    words_.resize(words_.size() + words, kNoNode);
    std::uint32_t* at = words_.data() + node;
    std::uint32_t total = 0;
    for (std::size_t e = 0; e < k; ++e) at[kHeader + e] = total += counts[e];
    at[0] = total;
    at[1] = static_cast<std::uint32_t>(k);
    auto* packed = reinterpret_cast<unsigned char*>(at + kHeader + 2 * k);
    std::fill(packed, packed + (k + 3) / 4 * 4, 0);
    std::copy(codes, codes + k, packed);
    if (placed_) std::copy(next, next + k, at + kHeader + 2 * k + (k + 3) / 4);
    *slot = {key, node, position};
    return node;
}

ContextGraph::Edge ContextGraph::EdgeAt(Node node, std::uint32_t R) const {
    const std::uint32_t* at = words_.data() + node;
    const std::uint32_t k = at[1];
    const std::uint32_t* cumulative = at + kHeader;
    std::uint32_t e = 0;
    if (k <= kLinearSearch) {
        while (cumulative[e] < R) ++e;
    } else {
        e = static_cast<std::uint32_t>(std::lower_bound(cumulative, cumulative + k, R) -
                                       cumulative);
    }
    const auto* codes = reinterpret_cast<const unsigned char*>(cumulative + 2 * k);
    return {node + kHeader + k + e, codes[e]};
}

SuccessorCounts ContextGraph::Counts(Node node) const {
    SuccessorCounts counts;
    const std::uint32_t* at = words_.data() + node;
    const std::uint32_t k = at[1];
    const std::uint32_t* cumulative = at + kHeader;
    const auto* codes = reinterpret_cast<const unsigned char*>(cumulative + 2 * k);
    std::uint32_t below = 0;
    for (std::uint32_t e = 0; e < k; ++e) {
        counts.Counter[codes[e]] = cumulative[e] - below;
        below = cumulative[e];
    }
    counts.T = at[0];
    return counts;
}

std::size_t ContextGraph::UsedBytes() const {
    return words_.size() * sizeof(std::uint32_t) + slots_.Bytes();
}

std::size_t ContextGraph::Bytes() const {
    return words_.capacity() * sizeof(std::uint32_t) + slots_.Bytes();
}

}  // namespace ciarlotto
