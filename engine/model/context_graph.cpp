#include "engine/model/context_graph.h"

#include <algorithm>
#include <cstring>

#include "engine/model/context_hash.h"

namespace ciarlotto {

namespace {

// Nodes of up to this many successors are searched from the first one; above, by halves.
constexpr std::uint32_t kLinearSearch = 16;

constexpr int kFirstSlotBits = 12;

}  // namespace

ContextGraph::ContextGraph(std::string_view text, int depth, std::size_t byteLimit, bool placed)
    : text_(text), depth_(static_cast<std::size_t>(depth)), byteLimit_(byteLimit), placed_(placed) {
    words_ = {0, 0};  // the dead end
}

std::uint64_t ContextGraph::Key(std::string_view context) const {
    return ContextHash(context);
}

std::size_t ContextGraph::Probe(std::string_view context, std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    // Contexts of up to 8 characters are their own key; longer ones are compared with the text.
    const bool exact = depth_ <= kPackedContext;
    for (std::size_t at = FibonacciSlot(key, slotBits_);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.value == kEmpty) return at;
        if (slot.key == key &&
            (exact || std::memcmp(text_.data() + slot.position, context.data(), depth_) == 0)) {
            return at;
        }
    }
}

bool ContextGraph::Reserve() {
    if (slots_.empty()) {
        slotBits_ = kFirstSlotBits;
        slots_.assign(std::size_t{1} << slotBits_, Slot{});
        return true;
    }
    if (2 * (used_ + 1) <= slots_.size()) return true;
    if (UsedBytes() + slots_.size() * sizeof(Slot) > byteLimit_) return false;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    ++slotBits_;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.value == kEmpty) continue;
        std::size_t at = FibonacciSlot(slot.key, slotBits_);
        while (slots_[at].value != kEmpty) at = (at + 1) & mask;
        slots_[at] = slot;
    }
    return true;
}

ContextGraph::Node ContextGraph::Find(std::string_view context) const {
    if (slots_.empty()) return kNoNode;
    const Slot& slot = slots_[Probe(context, Key(context))];
    return slot.value == kEmpty ? kNoNode : slot.value;
}

ContextGraph::Node ContextGraph::Add(std::string_view context, std::uint32_t position,
                                     const unsigned char* codes, const std::uint32_t* counts,
                                     const std::uint32_t* next, std::size_t k) {
    const std::size_t words = kHeader + (placed_ ? 3 : 2) * k + (k + 3) / 4;
    if (UsedBytes() + words * sizeof(std::uint32_t) > byteLimit_ ||
        words_.size() + words > kAhead || !Reserve()) {
        return kNoNode;
    }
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

    const std::uint64_t key = Key(context);
    Slot& slot = slots_[Probe(context, key)];
    if (slot.value == kEmpty) ++used_;
    slot = {key, node, position};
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
    return words_.size() * sizeof(std::uint32_t) + slots_.size() * sizeof(Slot);
}

std::size_t ContextGraph::Bytes() const {
    return words_.capacity() * sizeof(std::uint32_t) + slots_.capacity() * sizeof(Slot);
}

}  // namespace ciarlotto
