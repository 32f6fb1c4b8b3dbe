#pragma once

// The one hash table of the model and its yardstick: open addressing over plain slots, probed
// linearly from the slot Fibonacci hashing gives, doubled when half full.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/model/context_hash.h"

namespace ciarlotto {

/// A table of slots of type `Slot`, a plain struct whose default value is empty and which answers
/// `Empty()` and `Hash()` (the 64-bit hash it was placed by, so that it can be moved when the
/// table doubles). Keys are compared by the caller's `matches(slot)`, so that a slot may keep
/// anything that tells keys apart: the key itself, or where in a text it was met. Half full at
/// most; 2 * sizeof(Slot) bytes an entry or less once it has grown.
template <typename Slot, typename Allocator = std::allocator<Slot>>
class OpenTable {
  public:
    /// No limit for Insert's `byteLimit`.
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    /// An empty table of 4096 slots, or as many more as `expected` entries take before it first
    /// grows. O(slots).
    explicit OpenTable(std::size_t expected = 0) {
        while ((std::size_t{1} << bits_) < 2 * expected) ++bits_;
        slots_.resize(std::size_t{1} << bits_);
    }

    /// The slot that `matches` among those of `hash`, or null. One probe, most often.
    template <typename Matches>
    const Slot* Find(std::uint64_t hash, Matches matches) const {
        const Slot& slot = slots_[Probe(hash, matches)];
        return slot.Empty() ? nullptr : &slot;
    }

    /// The slot that `matches` among those of `hash`; else an empty one, counted as taken, for
    /// the caller to fill in at once, or null when that would need the table to double and its
    /// slots then to take more than `byteLimit` bytes. One probe, most often; O(slots) when the
    /// table doubles, amortised O(1).
    template <typename Matches>
    Slot* Insert(std::uint64_t hash, Matches matches, std::size_t byteLimit = kNoLimit) {
        std::size_t at = Probe(hash, matches);
        if (!slots_[at].Empty()) return &slots_[at];
        if (2 * (used_ + 1) > slots_.size()) {
            if (2 * slots_.size() * sizeof(Slot) > byteLimit) return nullptr;
            Grow();
            at = Probe(hash, matches);
        }
        ++used_;
        return &slots_[at];
    }

    /// Asks for the first slot of `hash` ahead of its probe, so that the waits for several slots
    /// overlap. No wait.
    void Prefetch(std::uint64_t hash) const {
        __builtin_prefetch(slots_.data() + FibonacciSlot(hash, bits_));
    }

    /// Calls visit(slot) for each slot taken, in the order of the slots. O(slots).
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const Slot& slot : slots_) {
            if (!slot.Empty()) visit(slot);
        }
    }

    /// How many slots are taken, and the bytes of all slots. O(1).
    std::size_t Used() const { return used_; }
    std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

  private:
    template <typename Matches>
    std::size_t Probe(std::uint64_t hash, Matches matches) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = FibonacciSlot(hash, bits_);; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.Empty() || matches(slot)) return at;
        }
    }

    void Grow() {
        std::vector<Slot, Allocator> old(slots_.size() * 2);
        old.swap(slots_);
        ++bits_;
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.Empty()) continue;
            std::size_t at = FibonacciSlot(slot.Hash(), bits_);
            while (!slots_[at].Empty()) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    int bits_ = 12;
    std::size_t used_ = 0;
    std::vector<Slot, Allocator> slots_;
};

}  // namespace ciarlotto
