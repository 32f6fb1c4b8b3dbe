#include "engine/model/gram_counts.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "engine/model/context_hash.h"
#include "engine/model/open_table.h"
#include "engine/support/workers.h"

namespace ciarlotto {

namespace {

static_assert(kMaxGramDepth + 1 <= static_cast<int>(kPackedContext));

// A worker checks for a cancel request, and for another that gave up, this often.
constexpr std::size_t kChunk = std::size_t{1} << 18;
// How many grams ahead of the one counted a worker asks for the slot of.
constexpr std::size_t kAhead = 16;

// A gram's slot: empty while its count is 0; a gram is its own hash.
struct GramSlot : GramCount {
    bool Empty() const { return count == 0; }
    std::uint64_t Hash() const { return gram; }
};

// The grams of one share, counted.
using GramTable = OpenTable<GramSlot>;

// Adds `n` occurrences of `gram`.
void Add(GramTable& table, std::uint64_t gram, std::uint64_t n = 1) {
    GramSlot* slot = table.Insert(gram, [&](const GramSlot& s) { return s.gram == gram; });
    slot->gram = gram;
    slot->count += n;
}

}  // namespace

std::optional<std::vector<GramCount>> CountGrams(std::string_view text, int depth, int stretches,
                                                 std::size_t limit, const CancelFlag* cancel,
                                                 SharePart* part) {
    const auto d = static_cast<std::size_t>(depth);
    const std::size_t count = text.size() > d ? text.size() - d : 0;
    if (limit == 0) limit = std::numeric_limits<std::size_t>::max();
    const auto n = static_cast<std::size_t>(std::max(stretches, 1));
    std::vector<GramTable> tables(n);
    std::atomic<bool> tooMany{false};
    ShareOut(static_cast<int>(n), n, [&](std::size_t t) {
        const std::size_t end = count * (t + 1) / n;
        GramTable& table = tables[t];
        for (std::size_t from = count * t / n; from < end; from += kChunk) {
            ThrowIfCancelled(cancel);
            if (tooMany.load(std::memory_order_relaxed)) return;
            // A few grams ahead, so that the waits for their slots overlap.
            std::uint64_t ahead[kAhead];
            std::size_t taken = 0;
            ForEachContextHash(text, d + 1, from, std::min(end, from + kChunk),
                               [&](std::size_t, std::uint64_t gram) {
                                   std::uint64_t& next = ahead[taken++ % kAhead];
                                   if (taken > kAhead) Add(table, next);
                                   next = gram;
                                   table.Prefetch(gram);
                               });
            for (std::size_t i = taken > kAhead ? taken - kAhead : 0; i < taken; ++i) {
                Add(table, ahead[i % kAhead]);
            }
            if (part != nullptr) part->Add(std::min(end, from + kChunk) - from);
            if (table.Used() > limit) {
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
    GramTable total(most);
    for (GramTable& table : tables) {
        table.ForEach([&](const GramSlot& gram) { Add(total, gram.gram, gram.count); });
        table = GramTable();
    }
    if (total.Used() > limit) return std::nullopt;
    std::vector<GramCount> grams;
    grams.reserve(total.Used());
    total.ForEach([&](const GramSlot& gram) { grams.push_back(gram); });
    return grams;
}

}  // namespace ciarlotto
