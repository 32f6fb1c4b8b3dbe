#include "engine/model/whole_graph.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "engine/model/context_hash.h"
#include "engine/model/model_plan.h"
#include "engine/model/packed_text.h"
#include "engine/support/available_cores.h"
#include "engine/support/huge_pages.h"
#include "engine/support/workers.h"

namespace ciarlotto {

namespace {

// Work between two looks at the cancel flag: well under a millisecond of any pass here.
constexpr std::size_t kCancelStride = std::size_t{1} << 16;

// Below this many positions a thread would spend more on starting than on counting.
constexpr std::size_t kPositionsPerThread = std::size_t{1} << 16;

// How some characters of the text of one length become a key. Each kind says how to make the key
// at a position, its hash for a slot, a cheaper one for a shard (every thread computes it at
// every position of the text), and whether a slot's key is the one asked for.

// Up to 8 characters: themselves, in one word.
struct Packed64 {
    using Key = std::uint64_t;
    static constexpr std::size_t kMaxLength = 8;
    static constexpr bool kRolls = false;
    static Key Make(std::string_view w, std::size_t at, std::size_t length) {
        return PackedChars(w, at, length);
    }
    static std::uint64_t Hash(Key key) { return MixBits(key); }
    static std::uint64_t Spread(Key key) { return key * kFibonacciMultiplier; }
    static bool Same(Key a, std::uint32_t, Key b, std::string_view, std::string_view, std::size_t) {
        return a == b;
    }
};

// 9 to 16 characters: themselves, in two words, so that a match is known without the text.
struct Packed128 {
    struct Key {
        std::uint64_t first;  // the first 8 characters
        std::uint64_t rest;   // the others
        friend bool operator==(const Key&, const Key&) = default;
    };
    static constexpr std::size_t kMaxLength = 16;
    static constexpr bool kRolls = false;
    static Key Make(std::string_view w, std::size_t at, std::size_t length) {
        return {PackedChars(w, at, 8), PackedChars(w, at + 8, length - 8)};
    }
    static std::uint64_t Hash(Key key) { return MixBits(key.first ^ MixBits(key.rest)); }
    static std::uint64_t Spread(Key key) {
        return (key.first ^ key.rest * kSecondMultiplier) * kFibonacciMultiplier;
    }
    static bool Same(Key a, std::uint32_t, Key b, std::string_view, std::string_view, std::size_t) {
        return a == b;
    }
};

// More than 8 characters: a polynomial hash, rolled along the text, and the characters themselves
// compared in the text where two hashes agree. Measured against the characters themselves in two
// words (a slot of 24 bytes, not 16), at depth 10 on 100 MB of shuffled words: 4.6 GB at the
// peak, not 6.7, and a build no slower; on the corpus repeated, 209 MB, not 248.
struct TextReference {
    using Key = std::uint64_t;
    static constexpr bool kRolls = true;
    static Key Make(std::string_view w, std::size_t at, std::size_t length) {
        return ContextHash(w.substr(at, length));
    }
    static std::uint64_t Hash(Key key) { return MixBits(key); }
    static std::uint64_t Spread(Key key) { return key * kFibonacciMultiplier; }
    static bool Same(Key a, std::uint32_t aAt, Key b, std::string_view bChars, std::string_view w,
                     std::size_t length) {
        return a == b && SameChars(w.data() + aAt, bChars.data(), length);
    }
};

// The keys of one length at the positions of the text: made afresh for packed keys; for hashed
// ones rolled from the one before when asked in turn, else made afresh.
template <typename Kind>
class KeysAlong {
  public:
    KeysAlong(std::string_view w, std::size_t length) : w_(w), length_(length) {
        if constexpr (Kind::kRolls) {
            for (std::size_t j = 1; j < length; ++j) leading_ *= kPolynomialBase;
        }
    }
    // The key at `at`: O(1), or O(length) when `at` is not one past the position asked last.
    typename Kind::Key At(std::size_t at) {
        if constexpr (Kind::kRolls) {
            if (at != next_) {
                key_ = Kind::Make(w_, at, length_);
            } else {
                key_ =
                    (key_ - static_cast<unsigned char>(w_[at - 1]) * leading_) * kPolynomialBase +
                    static_cast<unsigned char>(w_[at - 1 + length_]);
            }
            next_ = at + 1;
            return key_;
        } else {
            return Kind::Make(w_, at, length_);
        }
    }

  private:
    std::string_view w_;
    std::size_t length_;
    std::uint64_t leading_ = 1;
    std::uint64_t key_ = 0;
    std::size_t next_ = ~std::size_t{0};
};

// The bytes the tables of one build take together, the most they took at once, and while the
// grams are counted, a limit. Only a table's growth is counted against the limit, never the
// moment its old slots and new ones are both held: the tables only grow while the grams are
// counted, each as its own grams make it, so the limit is passed, or not, whatever the threads.
struct MemoryBudget {
    std::size_t limit = 0;  // 0: none
    std::atomic<std::size_t> used{0};
    std::atomic<std::size_t> peak{0};

    void Grow(std::size_t from, std::size_t to) {
        const std::size_t now = used.fetch_add(to - from) + (to - from);
        if (limit != 0 && now > limit) {
            used.fetch_sub(to - from);
            throw LimitPassed();
        }
        std::size_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    void Give(std::size_t bytes) { used.fetch_sub(bytes); }
};

// An open-addressing table of keys of one kind, each with a position where it occurs in the text
// and a value; linear probing, grown to twice its size past 70% full.
template <typename Kind>
class KeyTable {
  public:
    using Key = typename Kind::Key;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    struct Slot {
        Key key;
        std::uint32_t at;  // kEmpty in an empty slot
        std::uint32_t value;
    };

    // Room for a few keys; Reserve makes room for more.
    KeyTable(std::string_view w, std::size_t length, MemoryBudget& budget, const CancelFlag* cancel)
        : w_(w), length_(length), budget_(&budget), cancel_(cancel) {
        Resize(10);
    }
    ~KeyTable() {
        if (budget_) budget_->Give(Bytes());
    }
    KeyTable(KeyTable&& other) noexcept = default;

    // Room for `expected` keys without growing. O(slots) where it grows.
    void Reserve(std::size_t expected) {
        int bits = bits_;
        while (10 * expected > 7 * (std::size_t{1} << bits)) ++bits;
        if (bits > bits_) Resize(bits);
    }

    void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[SlotOf(hash)]); }

    // The slot of `key` (whose characters are `chars`, found at `at`), and whether it is new;
    // a new one holds the value 0.
    std::pair<Slot*, bool> Insert(const Key& key, std::uint64_t hash, std::string_view chars,
                                  std::uint32_t at) {
        std::size_t slot = Probe(key, hash, chars);
        if (slots_[slot].at != kEmpty) return {&slots_[slot], false};
        if (10 * (used_ + 1) > 7 * slots_.size()) {
            Resize(bits_ + 1);
            slot = Probe(key, hash, chars);
        }
        slots_[slot] = {key, at, 0};
        ++used_;
        return {&slots_[slot], true};
    }

    const Slot* Find(const Key& key, std::uint64_t hash, std::string_view chars) const {
        const Slot& slot = slots_[Probe(key, hash, chars)];
        return slot.at == kEmpty ? nullptr : &slot;
    }

    // Calls visit(slot) for every slot in use, in slot order.
    template <typename Visit>
    void ForEach(Visit visit) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if ((i & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel_);
            if (slots_[i].at != kEmpty) visit(slots_[i]);
        }
    }

    std::size_t Used() const { return used_; }
    std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

    // Lets a table that outlives its build forget the build's budget; it grows no more.
    void LeaveBudget() { budget_ = nullptr; }

    // Frees the slots; the table is not used again.
    void Release() {
        if (budget_) budget_->Give(Bytes());
        decltype(slots_)().swap(slots_);
        used_ = 0;
    }

  private:
    std::size_t SlotOf(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> (64 - bits_));
    }

    std::size_t Probe(const Key& key, std::uint64_t hash, std::string_view chars) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = SlotOf(hash);; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.at == kEmpty || Kind::Same(slot.key, slot.at, key, chars, w_, length_)) {
                return i;
            }
        }
    }

    // A cancel during the resize leaves the table as it was.
    void Resize(int bits) {
        const std::size_t count = std::size_t{1} << bits;
        const std::size_t mask = count - 1;
        budget_->Grow(Bytes(), count * sizeof(Slot));
        decltype(slots_) fresh;
        try {
            fresh.resize(count);
            // The first touch of each page of a large table costs a fault: checked for a cancel
            // as the moves are.
            for (std::size_t i = 0; i < count; ++i) {
                if ((i & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel_);
                fresh[i].at = kEmpty;
            }
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                if ((i & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel_);
                const Slot& slot = slots_[i];
                if (slot.at == kEmpty) continue;
                std::size_t at = static_cast<std::size_t>(Kind::Hash(slot.key) >> (64 - bits));
                while (fresh[at].at != kEmpty) at = (at + 1) & mask;
                fresh[at] = slot;
            }
        } catch (...) {
            budget_->Give(count * sizeof(Slot) - Bytes());
            throw;
        }
        slots_.swap(fresh);
        bits_ = bits;
    }

    std::string_view w_;
    std::size_t length_;
    MemoryBudget* budget_;
    const CancelFlag* cancel_;
    int bits_ = 0;
    std::size_t used_ = 0;
    // On huge pages, so that the slots asked for ahead do not each wait for the address cache.
    std::vector<Slot, LargeArrayAllocator<Slot>> slots_;
};

// The shard of a key from the top half of its Spread, so that it does not follow the slot.
int ShardOf(std::uint64_t spread, int shards) {
    return static_cast<int>(((spread >> 32) * static_cast<std::uint64_t>(shards)) >> 32);
}

// Calls drop(s) for every shard s, shared out among the threads, and lets nothing escape: it frees
// what a cancelled build made, since gigabytes freed on one thread kept a cancel waiting for
// 100-300 ms.
template <typename Drop>
void DropApart(int threads, std::size_t shards, Drop drop) noexcept {
    try {
        ShareOut(threads, shards, drop);
    } catch (...) {
        for (std::size_t s = 0; s < shards; ++s) drop(s);
    }
}

// One distinct (d+1)-gram of a shard: its context's node in the shard, its count, a position
// where it occurs and its last character.
struct Gram {
    std::uint32_t node;
    std::uint32_t count;
    std::uint32_t at;
    unsigned char code;
};

// What one shard builds before the shards are laid out one after another.
template <typename Context>
struct Shard {
    explicit Shard(KeyTable<Context> table) : contexts(std::move(table)) {}
    KeyTable<Context> contexts;  // a context's record, from the shard's first entry
    // By node, then by code; not cleared when sized, since every one is written.
    std::vector<Gram, LargeArrayAllocator<Gram>> grams;
    std::vector<std::uint32_t> edge;  // node n's grams are edge[n] .. edge[n + 1] - 1
    std::size_t Entries() const { return grams.size() + edge.size() - 1; }
};

}  // namespace

struct WholeGraph::Contexts {
    virtual ~Contexts() = default;
    virtual Node NodeOf(std::string_view context) const = 0;
    virtual std::size_t Bytes() const = 0;
};

namespace {

template <typename Context>
struct ContextTables : WholeGraph::Contexts {
    std::vector<Shard<Context>> shards;
    std::vector<std::uint32_t> first;  // a shard's first entry
    std::size_t depth = 0;

    WholeGraph::Node Find(typename Context::Key key, std::string_view chars) const {
        const auto s = static_cast<std::size_t>(
            ShardOf(Context::Spread(key), static_cast<int>(shards.size())));
        const auto* slot = shards[s].contexts.Find(key, Context::Hash(key), chars);
        return slot ? first[s] + slot->value : WholeGraph::kNoNode;
    }
    WholeGraph::Node NodeOf(std::string_view context) const override {
        if (context.size() != depth) return WholeGraph::kNoNode;
        return Find(Context::Make(context, 0, depth), context);
    }
    std::size_t Bytes() const override {
        std::size_t bytes = 0;
        for (const auto& shard : shards) bytes += shard.contexts.Bytes();
        return bytes;
    }
};

// A position a thread passes on to the shard of its context; for grams whose key is a hash
// rolled along the text, with the gram's key, so that the shard's thread need not hash the
// characters afresh at positions that do not follow one another.
template <typename GramKind>
struct GivenPosition {
    std::uint32_t at;
};
template <typename GramKind>
requires GramKind::kRolls struct GivenPosition<GramKind> {
    typename GramKind::Key key;
    std::uint32_t at;
};

// Counts grams into one shard's table, the slot of each asked for a few grams before it is
// written, so that the waits for slots overlap. Finish() counts the last few.
template <typename GramKind>
class CountAhead {
  public:
    CountAhead(KeyTable<GramKind>& table, std::string_view w, std::size_t length)
        : table_(table), w_(w), length_(length) {}

    void Add(const typename GramKind::Key& key, std::uint32_t at) {
        const std::uint64_t hash = GramKind::Hash(key);
        table_.Prefetch(hash);
        Pending& slot = ahead_[queued_ % kAhead];
        if (queued_ >= kAhead) Insert(slot);
        slot = {key, hash, at};
        ++queued_;
    }

    void Finish() {
        for (std::size_t q = queued_ > kAhead ? queued_ - kAhead : 0; q < queued_; ++q) {
            Insert(ahead_[q % kAhead]);
        }
        queued_ = 0;
    }

  private:
    static constexpr std::size_t kAhead = 16;
    struct Pending {
        typename GramKind::Key key;
        std::uint64_t hash;
        std::uint32_t at;
    };
    void Insert(const Pending& gram) {
        ++table_.Insert(gram.key, gram.hash, w_.substr(gram.at, length_), gram.at).first->value;
    }

    KeyTable<GramKind>& table_;
    std::string_view w_;
    std::size_t length_;
    Pending ahead_[kAhead];
    std::size_t queued_ = 0;
};

// The positions of a part of a stretch, each given to its shard as a 16-bit offset into the part.
constexpr std::size_t kPartPositions = std::size_t{1} << 16;
// The parts of a stretch, 8 MB of offsets: with four times as many, the text a shard reads again
// spreads over more than the caches hold.
constexpr std::size_t kStretchParts = 64;
// A position's shard is kept in a byte while its part is sorted.
constexpr std::size_t kMostOffsetShards = 256;

// CountGrams for grams of up to 8 characters, each made from one load of the text: each part of a
// stretch sorts its positions by shard with a counting sort and hands them on as 16-bit offsets
// into the part, half the bytes of a position crossing between threads. Each shard still counts
// its positions in the order of the text, so its table is the same as through CountGrams' lists.
// Longer grams take two loads at a scattered position, and gain nothing by it.
template <typename GramKind, typename Context>
void CountAtOffsets(std::string_view w, std::size_t d, int threads,
                    std::vector<KeyTable<GramKind>>& tables, const CancelFlag* cancel,
                    SharePart& counting) {
    static_assert(kPartPositions <= kCancelStride && kPartPositions <= 65536);
    const std::size_t count = tables.size();
    const int shards = static_cast<int>(count);
    const std::size_t positions = w.size() - d;
    const std::size_t parts =
        std::min(kStretchParts, (positions + kPartPositions - 1) / kPartPositions);
    using Offsets = std::vector<std::uint16_t, LargeArrayAllocator<std::uint16_t>>;
    std::vector<Offsets> given(parts, Offsets(std::min(positions, kPartPositions)));
    // Where part p's positions of shard s start: [p * (count + 1) + s].
    std::vector<std::uint32_t> starts(parts * (count + 1));
    try {
        for (std::size_t stretch = 0; stretch < positions; stretch += parts * kPartPositions) {
            ShareOut(threads, parts, [&](std::size_t part) {
                ThrowIfCancelled(cancel);
                const std::size_t begin = std::min(positions, stretch + part * kPartPositions);
                const std::size_t end = std::min(positions, begin + kPartPositions);
                std::uint8_t shardOf[kPartPositions];
                std::uint32_t at[kMostOffsetShards + 1] = {};
                KeysAlong<Context> contexts(w, d);
                for (std::size_t p = begin; p < end; ++p) {
                    const int s = ShardOf(Context::Spread(contexts.At(p)), shards);
                    shardOf[p - begin] = static_cast<std::uint8_t>(s);
                    ++at[s + 1];
                }
                for (std::size_t s = 0; s < count; ++s) at[s + 1] += at[s];
                std::copy(at, at + count + 1, &starts[part * (count + 1)]);
                std::uint16_t* out = given[part].data();
                for (std::size_t i = 0; i < end - begin; ++i) {
                    out[at[shardOf[i]]++] = static_cast<std::uint16_t>(i);
                }
            });
            ShareOut(threads, count, [&](std::size_t s) {
                CountAhead<GramKind> grams(tables[s], w, d + 1);
                KeysAlong<GramKind> keys(w, d + 1);
                for (std::size_t part = 0; part < parts; ++part) {
                    ThrowIfCancelled(cancel);
                    const std::uint16_t* own = given[part].data();
                    const std::uint32_t* start = &starts[part * (count + 1)];
                    const std::size_t base = stretch + part * kPartPositions;
                    for (std::uint32_t i = start[s]; i < start[s + 1]; ++i) {
                        const auto position = static_cast<std::uint32_t>(base + own[i]);
                        grams.Add(keys.At(position), position);
                    }
                }
                grams.Finish();
            });
            counting.Add(std::min(positions, stretch + parts * kPartPositions) - stretch);
        }
    } catch (...) {
        DropApart(threads, count, [&](std::size_t t) { tables[t].Release(); });
        throw;
    }
}

// Counts every (d+1)-gram into the table of the shard its context falls in, a stretch of the text
// at a time: each thread sorts the positions of its part of the stretch by shard, then each
// shard's thread counts the grams at the positions all threads gave it, the slot of each asked
// for a few grams ahead so that the waits for slots overlap. So the text is read once in all, not
// once a thread, and a shard's table is only ever written by one thread. A rolled key is made
// where the positions follow one another, as a thread sorts them (at depth 10 on 2 GB of the
// corpus, hashing 11 characters afresh at each position a shard was given took a third of the
// build).
template <typename GramKind, typename Context>
std::vector<KeyTable<GramKind>> CountGrams(std::string_view w, std::size_t d, int threads,
                                           int shards, std::size_t expectedGrams,
                                           MemoryBudget& budget, const CancelFlag* cancel,
                                           SharePart& counting) {
    using Given = GivenPosition<GramKind>;
    const auto count = static_cast<std::size_t>(shards);
    std::vector<KeyTable<GramKind>> tables;
    tables.reserve(count);
    for (std::size_t s = 0; s < count; ++s) tables.emplace_back(w, d + 1, budget, cancel);
    // Each table sized on a thread of its own: the first touch of its pages is a pass of the
    // build's, not a wait before it.
    ShareOut(threads, count, [&](std::size_t s) { tables[s].Reserve(expectedGrams / count); });
    if constexpr (std::is_same_v<GramKind, Packed64>) {
        if (count <= kMostOffsetShards) {
            CountAtOffsets<GramKind, Context>(w, d, threads, tables, cancel, counting);
            return tables;
        }
    }
    const std::size_t positions = w.size() - d;
    // A part of a stretch, one for each shard: in all at most a quarter of the text at 4 bytes a
    // position beyond the least, and at most 4 MB a part, so fewer where a key goes with each.
    const std::size_t part = std::clamp<std::size_t>(positions / (16 * count), std::size_t{1} << 14,
                                                     std::size_t{1} << 20) *
                             4 / sizeof(Given);
    std::vector<std::vector<Given>> given(count * count);  // [from * count + to]
    try {
        for (std::size_t stretch = 0; stretch < positions; stretch += part * count) {
            ShareOut(threads, count, [&](std::size_t from) {
                const std::size_t begin = std::min(positions, stretch + part * from);
                const std::size_t end = std::min(positions, begin + part);
                std::vector<Given>* to = &given[from * count];
                for (std::size_t s = 0; s < count; ++s) to[s].clear();
                KeysAlong<Context> contexts(w, d);
                [[maybe_unused]] KeysAlong<GramKind> grams(w, d + 1);
                for (std::size_t i = begin; i < end; ++i) {
                    if (((i - begin) & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel);
                    auto& list = to[ShardOf(Context::Spread(contexts.At(i)), shards)];
                    if constexpr (GramKind::kRolls) {
                        list.push_back({grams.At(i), static_cast<std::uint32_t>(i)});
                    } else {
                        list.push_back({static_cast<std::uint32_t>(i)});
                    }
                }
            });
            ShareOut(threads, count, [&](std::size_t s) {
                CountAhead<GramKind> grams(tables[s], w, d + 1);
                KeysAlong<GramKind> keys(w, d + 1);
                for (std::size_t from = 0; from < count; ++from) {
                    ThrowIfCancelled(cancel);
                    for (const Given& position : given[from * count + s]) {
                        if constexpr (GramKind::kRolls) {
                            grams.Add(position.key, position.at);
                        } else {
                            grams.Add(keys.At(position.at), position.at);
                        }
                    }
                }
                grams.Finish();
            });
            counting.Add(std::min(positions, stretch + part * count) - stretch);
        }
    } catch (...) {
        DropApart(threads, count, [&](std::size_t t) { tables[t].Release(); });
        throw;
    }
    return tables;
}

// Makes a shard's contexts from its counted grams, and groups the grams by context, in ascending
// code order.
template <typename GramKind, typename Context>
Shard<Context> MakeShard(std::string_view w, std::size_t d, KeyTable<GramKind>&& countedGrams,
                         MemoryBudget& budget, const CancelFlag* cancel) {
    Shard<Context> shard{KeyTable<Context>(w, d, budget, cancel)};
    std::vector<Gram, LargeArrayAllocator<Gram>> grams;
    {
        // Dropped once its grams are taken out.
        KeyTable<GramKind> counted = std::move(countedGrams);
        grams.reserve(counted.Used());
        std::uint32_t nodes = 0;
        counted.ForEach([&](const auto& gram) {
            const typename Context::Key key = Context::Make(w, gram.at, d);
            auto [context, made] =
                shard.contexts.Insert(key, Context::Hash(key), w.substr(gram.at, d), gram.at);
            if (made) context->value = nodes++;
            grams.push_back(
                {context->value, gram.value, gram.at, static_cast<unsigned char>(w[gram.at + d])});
        });
        shard.edge.assign(nodes + 1, 0);
    }
    // Grouped by node with one counting pass, then each node's few grams sorted by code.
    auto& edge = shard.edge;
    for (const Gram& gram : grams) ++edge[gram.node + 1];
    for (std::size_t n = 1; n < edge.size(); ++n) edge[n] += edge[n - 1];
    shard.grams.resize(grams.size());
    {
        std::vector<std::uint32_t> next(edge.begin(), edge.end() - 1);
        for (std::size_t g = 0; g < grams.size(); ++g) {
            if ((g & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel);
            shard.grams[next[grams[g].node]++] = grams[g];
        }
    }
    decltype(grams)().swap(grams);
    for (std::size_t n = 0; n + 1 < edge.size(); ++n) {
        if ((n & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel);
        std::sort(shard.grams.begin() + edge[n], shard.grams.begin() + edge[n + 1],
                  [](const Gram& a, const Gram& b) { return a.code < b.code; });
    }
    // A context's value becomes where its record starts: one head for each node before it and
    // one entry for each of their edges.
    shard.contexts.ForEach([&](auto& context) { context.value += edge[context.value]; });
    return shard;
}

// Writes shard `s`'s records: a head, then the edges with their running counts and the record
// each leads to, looked up in whichever shard holds the context after the gram.
template <typename Context>
void LayOutShard(std::string_view w, std::size_t d, const ContextTables<Context>& tables,
                 std::size_t s, WholeGraph::Entry* entries, const CancelFlag* cancel) {
    constexpr std::size_t kAhead = 8;
    const Shard<Context>& shard = tables.shards[s];
    const std::size_t count = shard.grams.size();
    const auto nextKey = [&](std::size_t g) { return Context::Make(w, shard.grams[g].at + 1, d); };
    const auto prefetch = [&](std::size_t g) {
        const typename Context::Key key = nextKey(g);
        const auto t = static_cast<std::size_t>(
            ShardOf(Context::Spread(key), static_cast<int>(tables.shards.size())));
        tables.shards[t].contexts.Prefetch(Context::Hash(key));
    };
    for (std::size_t g = 0; g < std::min(count, kAhead); ++g) prefetch(g);
    WholeGraph::Entry* out = entries + tables.first[s];
    for (std::size_t n = 0; n + 1 < shard.edge.size(); ++n) {
        if ((n & (kCancelStride - 1)) == 0) ThrowIfCancelled(cancel);
        WholeGraph::Entry& head = *out++;
        std::uint32_t running = 0;
        for (std::uint32_t g = shard.edge[n]; g < shard.edge[n + 1]; ++g) {
            if (g + kAhead < count) prefetch(g + kAhead);
            const Gram& gram = shard.grams[g];
            running += gram.count;
            *out++ = {running, tables.Find(nextKey(g), w.substr(gram.at + 1, d)), gram.code};
        }
        head = {running, shard.edge[n + 1] - shard.edge[n], 0};
    }
}

template <typename GramKind, typename Context>
std::unique_ptr<WholeGraph::Contexts> Build(
    std::string_view w, std::size_t d, int threads, int shards, std::size_t expectedGrams,
    MemoryBudget& budget, const CancelFlag* cancel,
    std::vector<WholeGraph::Entry, LargeArrayAllocator<WholeGraph::Entry>>& entries,
    WholeGraph::BuildFigures& figures, WorkShare* share) {
    auto tables = std::make_unique<ContextTables<Context>>();
    tables->depth = d;
    const auto count = static_cast<std::size_t>(shards);
    std::vector<std::optional<Shard<Context>>> made(count);
    const auto dropShard = [&](std::size_t s) {
        if (made[s]) made[s].reset();
        if (s < tables->shards.size()) {
            tables->shards[s].contexts.Release();
            decltype(tables->shards[s].grams)().swap(tables->shards[s].grams);
        }
    };
    try {
        if (w.size() > d) {
            // Counting reads the whole text; making the shards and laying them out read the
            // grams, fewer on most texts.
            SharePart counting(share, 0, 700, w.size() - d);
            std::vector<KeyTable<GramKind>> counted = CountGrams<GramKind, Context>(
                w, d, threads, shards, expectedGrams, budget, cancel, counting);
            // Past the count the tables take what its grams give them, whatever the limit.
            budget.limit = 0;
            SharePart making(share, 700, 850, count);
            ShareOut(threads, count, [&](std::size_t at) {
                made[at].emplace(
                    MakeShard<GramKind, Context>(w, d, std::move(counted[at]), budget, cancel));
                making.Add(1);
            });
        } else {
            // No position has a following character: no gram, no node.
            for (auto& shard : made) {
                shard.emplace(KeyTable<Context>(w, d, budget, cancel));
                shard->edge.assign(1, 0);
            }
        }
        std::size_t total = 0;
        for (auto& shard : made) {
            tables->first.push_back(static_cast<std::uint32_t>(total));
            total += shard->Entries();
            figures.nodes += shard->edge.size() - 1;
            figures.edges += shard->grams.size();
            tables->shards.push_back(std::move(*shard));
            shard.reset();
        }
        entries.resize(total);
        SharePart laying(share, 850, WorkShare::kWhole, count);
        ShareOut(threads, count, [&](std::size_t at) {
            LayOutShard(w, d, *tables, at, entries.data(), cancel);
            laying.Add(1);
            // Only the contexts of other shards are read meanwhile.
            Shard<Context>& shard = tables->shards[at];
            decltype(shard.grams)().swap(shard.grams);
            std::vector<std::uint32_t>().swap(shard.edge);
        });
    } catch (...) {
        DropApart(threads, count, dropShard);
        throw;
    }
    for (auto& shard : tables->shards) shard.contexts.LeaveBudget();
    return tables;
}

}  // namespace

WholeGraph::WholeGraph(SharedBytes text, int depth, const Shape& shape, const CancelFlag* cancel,
                       WorkShare* share)
    : text_(std::move(text)), depth_(depth) {
    const auto started = std::chrono::steady_clock::now();
    const std::string_view w = *text_;
    const auto d = static_cast<std::size_t>(depth);
    const int shards = shape.Shards > 0 ? shape.Shards : WholeGraphShards(w.size());
    int threads = shape.Threads;
    if (threads <= 0) {
        const std::size_t positions = w.size() > d ? w.size() - d : 0;
        threads = static_cast<int>(std::clamp<std::size_t>(
            positions / kPositionsPerThread, 1, static_cast<std::size_t>(AvailableCores())));
    }
    threads = std::min(threads, shards);
    MemoryBudget budget;
    budget.limit = shape.ByteLimit;
    const auto build = [&]<typename GramKind, typename Context>() {
        contexts_ = Build<GramKind, Context>(w, d, threads, shards, shape.ExpectedGrams, budget,
                                             cancel, entries_, figures_, share);
    };
    if (d + 1 <= Packed64::kMaxLength) {
        build.template operator()<Packed64, Packed64>();
    } else if (shape.PackedKeys && d == Packed64::kMaxLength) {
        build.template operator()<Packed128, Packed64>();
    } else if (shape.PackedKeys && d + 1 <= Packed128::kMaxLength) {
        build.template operator()<Packed128, Packed128>();
    } else if (shape.PackedKeys && d == Packed128::kMaxLength) {
        build.template operator()<TextReference, Packed128>();
    } else if (d <= Packed64::kMaxLength) {
        build.template operator()<TextReference, Packed64>();
    } else {
        build.template operator()<TextReference, TextReference>();
    }
    figures_.shards = shards;
    figures_.threads = threads;
    figures_.peakTableBytes = budget.peak.load();
    figures_.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

WholeGraph::~WholeGraph() = default;

WholeGraph::Node WholeGraph::NodeOf(std::string_view context) const {
    return contexts_->NodeOf(context);
}

unsigned char WholeGraph::SuccessorAt(Node node, std::uint32_t R) const {
    const Entry* edge = entries_.data() + node + 1;
    while (edge->cumulative < R) ++edge;
    return edge->code;
}

SuccessorCounts WholeGraph::Counts(Node node) const {
    SuccessorCounts counts;
    if (node == kNoNode) return counts;
    const Entry* head = entries_.data() + node;
    std::uint32_t before = 0;
    for (const Entry* edge = head + 1; edge <= head + head->link; ++edge) {
        counts.Counter[edge->code] = edge->cumulative - before;
        before = edge->cumulative;
    }
    counts.T = head->cumulative;
    return counts;
}

std::size_t WholeGraph::Bytes() const {
    return entries_.capacity() * sizeof(Entry) + contexts_->Bytes();
}

}  // namespace ciarlotto
