#include "engine/model/gram_counts.h"

#include <algorithm>
#include <atomic>

#include "engine/model/context_hash.h"
#include "engine/support/workers.h"

namespace ciarlotto {

namespace {

static_assert(kMaxGramDepth + 1 <= static_cast<int>(kPackedContext));

constexpr int kFirstBits = 12;
// One distinct gram in this many positions is as many as the tables may take.
constexpr std::size_t kSparsest = 32;
// A worker checks for a cancel request, and for another that gave up, this often.
constexpr std::size_t kChunk = std::size_t{1} << 18;
// How many grams ahead of the one counted a worker asks for the slot of.
constexpr std::size_t kAhead = 16;

// The grams of one share, counted in an open table that doubles when half full.
class GramTable {
  public:
    // A table for at most `limit` grams, with room for `expected` before it first grows.
    explicit GramTable(std::size_t limit, std::size_t expected = 0) : limit_(limit) {
        int bits = kFirstBits;
        while ((std::size_t{1} << bits) < 2 * expected) ++bits;
        Resize(bits);
    }

    // Adds `n` occurrences of `gram`; false once the table holds more than its limit.
    bool Add(std::uint64_t gram, std::uint64_t n = 1) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = FibonacciSlot(gram, bits_);; at = (at + 1) & mask) {
            GramCount& slot = slots_[at];
            if (slot.count == 0) {
                slot = {gram, n};
                if (2 * ++used_ > slots_.size()) Resize(bits_ + 1);
                return used_ <= limit_;
            }
            if (slot.gram == gram) {
                slot.count += n;
                return true;
            }
        }
    }

    void Prefetch(std::uint64_t gram) const {
        __builtin_prefetch(slots_.data() + FibonacciSlot(gram, bits_));
    }

    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const GramCount& slot : slots_) {
            if (slot.count != 0) visit(slot);
        }
    }

    std::size_t Used() const { return used_; }

  private:
    void Resize(int bits) {
        std::vector<GramCount> old(std::size_t{1} << bits);
        old.swap(slots_);
        bits_ = bits;
        const std::size_t mask = slots_.size() - 1;
        for (const GramCount& slot : old) {
            if (slot.count == 0) continue;
            std::size_t at = FibonacciSlot(slot.gram, bits_);
            while (slots_[at].count != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<GramCount> slots_;
    int bits_ = 0;
    std::size_t used_ = 0;
    std::size_t limit_;
};

}  // namespace

std::optional<std::vector<GramCount>> CountGrams(std::string_view text, int depth,
                                                 const CancelFlag* cancel) {
    const auto d = static_cast<std::size_t>(depth);
    const std::size_t count = text.size() > d ? text.size() - d : 0;
    const std::size_t limit = std::max<std::size_t>(1 << kFirstBits, count / kSparsest);
    // Each worker counts a stretch of the text in a table of its own.
    const int workers = WorkersFor(count);
    const auto n = static_cast<std::size_t>(workers);
    std::vector<GramTable> tables(n, GramTable(limit));
    std::atomic<bool> tooMany{false};
    RunWorkers(workers, [&](int worker) {
        const auto t = static_cast<std::size_t>(worker);
        const std::size_t end = count * (t + 1) / n;
        GramTable& table = tables[t];
        for (std::size_t from = count * t / n; from < end; from += kChunk) {
            ThrowIfCancelled(cancel);
            if (tooMany.load(std::memory_order_relaxed)) return;
            bool fits = true;
            // A few grams ahead, so that the waits for their slots overlap.
            std::uint64_t ahead[kAhead];
            std::size_t taken = 0;
            ForEachContextHash(text, d + 1, from, std::min(end, from + kChunk),
                               [&](std::size_t, std::uint64_t gram) {
                                   std::uint64_t& next = ahead[taken++ % kAhead];
                                   if (taken > kAhead) fits &= table.Add(next);
                                   next = gram;
                                   table.Prefetch(gram);
                               });
            for (std::size_t i = taken > kAhead ? taken - kAhead : 0; i < taken; ++i) {
                fits &= table.Add(ahead[i % kAhead]);
            }
            if (!fits) {
                tooMany.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (tooMany) return std::nullopt;

    // The stretches' counts added up, each table dropped once added. A table gives its grams in
    // the order of their slots, and a table with fewer slots would take them in one cluster: the
    // sum starts as large as the largest.
    std::size_t most = 0;
    for (const GramTable& table : tables) most = std::max(most, table.Used());
    GramTable total(limit, most);
    for (GramTable& table : tables) {
        table.ForEach([&](const GramCount& gram) { total.Add(gram.gram, gram.count); });
        table = GramTable(0);
    }
    if (total.Used() > limit) return std::nullopt;
    std::vector<GramCount> grams;
    grams.reserve(total.Used());
    total.ForEach([&](const GramCount& gram) { grams.push_back(gram); });
    return grams;
}

}  // namespace ciarlotto
