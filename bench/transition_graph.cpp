#include "bench/transition_graph.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/model/context_hash.h"
#include "engine/support/available_cores.h"
#include "engine/support/random_source.h"
#include "engine/support/workers.h"

namespace bench_support {

namespace {

using Wide = unsigned __int128;

// Below this many positions a thread costs more to start than its share saves, and a shard more
// to sort into than its smaller table saves.
constexpr std::size_t kPositionsPerThread = std::size_t{1} << 16;

// The shards of a large text. At depths 4 and 10 on 100 MB of the corpus on 15 cores, 32 or 128
// took 6-18% longer.
constexpr std::uint32_t kMostShards = 64;

// The positions of a part, each passed to its shard's thread as a 16-bit offset into the part.
constexpr std::size_t kPartPositions = std::size_t{1} << 16;

// The parts of a stretch: 32 MB of offsets. At depth 10 on 100 MB of the corpus, stretches of a
// quarter of that took 15% longer on 2 and 15 cores, of half or twice that 5-14%.
constexpr std::size_t kStretchParts = 256;

// Slots asked for ahead of their probe, so that the waits for them overlap.
constexpr std::size_t kAhead = 16;

// How full a table of grams may grow, and how full a table of contexts (sized once) is made, in
// percent. Counting into tables at most 70% full took up to 20% longer.
constexpr std::size_t kGramLoad = 50;
constexpr std::size_t kContextLoad = 70;

// The shard of a context: one multiplication, since it is taken at every position.
std::uint32_t ShardOf(std::uint64_t context, std::uint32_t shards) {
    return static_cast<std::uint32_t>(
        (((context * ciarlotto::kFibonacciMultiplier) >> 32) * shards) >> 32);
}
std::uint32_t ShardOf(Wide context, std::uint32_t shards) {
    const std::uint64_t folded = static_cast<std::uint64_t>(context) ^
                                 static_cast<std::uint64_t>(context >> 64) * 0xC2B2AE3D27D4EB4FULL;
    return ShardOf(folded, shards);
}

// Keys of up to 12 bytes, each with a 32-bit value in one slot of 16 bytes; a value of 0 is an
// empty slot. Linear probing from the top bits of one multiplication, by another constant than
// the shard's, so that the keys of one shard spread over the whole table: counting into it took
// a sixth to a fifth less time than with MixBits.
template <typename Key>
class PackedTable {
  public:
    struct Slot {
        std::uint64_t low;   // the key's low 8 bytes
        std::uint32_t high;  // the rest
        std::uint32_t value;
        Key KeyOf() const { return static_cast<Key>(static_cast<Wide>(high) << 64 | low); }
    };
    using Slots = std::vector<Slot, ciarlotto::LargeArrayAllocator<Slot>>;

    // Room for `expected` keys with the table at most `load` percent full.
    explicit PackedTable(std::size_t expected, std::size_t load = kGramLoad) : load_(load) {
        while ((std::size_t{1} << bits_) * load < expected * 100) ++bits_;
        slots_.assign(std::size_t{1} << bits_, Slot{0, 0, 0});
    }

    static std::uint64_t HashOf(Key key) {
        auto folded = static_cast<std::uint64_t>(key);
        if constexpr (sizeof(Key) > 8) {
            folded ^= static_cast<std::uint64_t>(key >> 64) * ciarlotto::kFibonacciMultiplier;
        }
        return folded * ciarlotto::kSecondMultiplier;
    }

    // Adds one to the value of `key`, whose HashOf is `hash`, made 0 first if absent; doubles
    // the table past its load.
    void Add(Key key, std::uint64_t hash) {
        Slot* slot = &slots_[Probe(key, hash)];
        if (slot->value != 0) {
            ++slot->value;
            return;
        }
        if ((used_ + 1) * 100 > slots_.size() * load_) {
            Grow();
            slot = &slots_[Probe(key, hash)];
        }
        ++used_;
        *slot = {static_cast<std::uint64_t>(key), HighOf(key), 1};
    }

    std::uint32_t Find(Key key) const { return slots_[Probe(key, HashOf(key))].value; }

    void Prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.data() + SlotOf(hash)); }

    // The value of `key`, whose HashOf is `hash`; if absent, `value` (not 0), put there.
    std::uint32_t FindOrPut(Key key, std::uint64_t hash, std::uint32_t value) {
        Slot* slot = &slots_[Probe(key, hash)];
        if (slot->value != 0) return slot->value;
        if ((used_ + 1) * 100 > slots_.size() * load_) {
            Grow();
            slot = &slots_[Probe(key, hash)];
        }
        ++used_;
        *slot = {static_cast<std::uint64_t>(key), HighOf(key), value};
        return value;
    }

    // Replaces every value v by map(v), which is not 0.
    template <typename Map>
    void MapValues(Map map) {
        for (Slot& slot : slots_) {
            if (slot.value != 0) slot.value = map(slot.value);
        }
    }

    // The taken slots, and the table's own memory freed, so that what is made from them can
    // take it: at depth 6 on 100 MB of shuffled words, 690 MB at the peak instead of 990 MB, and
    // fewer pages that the system has to find afresh.
    Slots Take() {
        Slots taken;
        taken.reserve(used_);
        for (const Slot& slot : slots_) {
            if (slot.value != 0) taken.push_back(slot);
        }
        Slots().swap(slots_);
        used_ = 0;
        return taken;
    }

    std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

  private:
    static std::uint32_t HighOf(Key key) {
        if constexpr (sizeof(Key) > 8) return static_cast<std::uint32_t>(key >> 64);
        return 0;
    }

    static bool Holds(const Slot& slot, Key key) {
        if constexpr (sizeof(Key) > 8) {
            if (slot.high != HighOf(key)) return false;
        }
        return slot.low == static_cast<std::uint64_t>(key);
    }

    std::size_t SlotOf(std::uint64_t hash) const { return hash >> (64 - bits_); }

    // The slot of `key`, or the empty one where it would go.
    std::size_t Probe(Key key, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = SlotOf(hash);; at = (at + 1) & mask) {
            if (slots_[at].value == 0 || Holds(slots_[at], key)) return at;
        }
    }

    void Grow() {
        Slots old(slots_.size() * 2, Slot{0, 0, 0});
        old.swap(slots_);
        ++bits_;
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.value == 0) continue;
            std::size_t at = SlotOf(HashOf(slot.KeyOf()));
            while (slots_[at].value != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::size_t load_;
    int bits_ = 10;
    std::size_t used_ = 0;
    Slots slots_;
};

// Calls prefetch(i) for i = 0 .. n - 1 in turn and work(i) kAhead items behind it, so that the
// waits for the slots the work reads overlap.
template <typename Prefetch, typename Work>
void WorkAhead(std::size_t n, Prefetch prefetch, Work work) {
    for (std::size_t i = 0; i < n; ++i) {
        prefetch(i);
        if (i >= kAhead) work(i - kAhead);
    }
    for (std::size_t i = n - std::min(n, kAhead); i < n; ++i) work(i);
}

template <typename Key>
Key Pack(std::string_view chars) {
    Key key = 0;
    for (const char c : chars) key = static_cast<Key>(key << 8) | static_cast<unsigned char>(c);
    return key;
}

// The low `bytes` bytes of a key.
template <typename Key>
Key LowBytes(std::size_t bytes) {
    return bytes * 8 >= sizeof(Key) * 8 ? ~Key{0} : static_cast<Key>((Key{1} << (bytes * 8)) - 1);
}

// The gram of `length` characters at `p` in `text`, packed as Pack does: with one load (two for
// more than 8 characters), so that no gram waits for the one before; the last few of the text a
// character at a time.
template <typename Key>
Key GramAt(std::string_view text, std::size_t p, std::size_t length) {
    constexpr std::size_t kLoaded = sizeof(Key) == 8 ? 8 : 12;
    if (p + kLoaded > text.size()) return Pack<Key>(text.substr(p, length));
    std::uint64_t first;
    std::memcpy(&first, text.data() + p, 8);
    first = __builtin_bswap64(first);
    if constexpr (sizeof(Key) == 8) {
        return first >> (64 - 8 * length);
    } else {
        const auto rest = static_cast<int>(8 * (length - 8));
        std::uint32_t last;
        std::memcpy(&last, text.data() + p + 8, 4);
        return static_cast<Wide>(first) << rest | (__builtin_bswap32(last) >> (32 - rest));
    }
}

double MillisecondsSince(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

}  // namespace

struct TransitionGraph::Contexts {
    std::vector<PackedTable<std::uint64_t>> narrow;  // one a shard, for grams of up to 8 bytes
    std::vector<PackedTable<Wide>> wide;             // for longer ones
    std::uint32_t shards = 1;

    template <typename Key>
    std::vector<PackedTable<Key>>& Tables() {
        if constexpr (sizeof(Key) == 8) {
            return narrow;
        } else {
            return wide;
        }
    }
};

TransitionGraph::TransitionGraph(std::string_view text, int depth, int threads)
    : depth_(static_cast<std::size_t>(depth)), contexts_(std::make_unique<Contexts>()) {
    if (depth < 0 || depth > kMaxDepth) throw std::invalid_argument("depth out of range");
    if (depth_ + 1 <= sizeof(std::uint64_t)) {
        Build<std::uint64_t>(text, threads);
    } else {
        Build<Wide>(text, threads);
    }
}

template <typename Key>
void TransitionGraph::Build(std::string_view text, int threads) {
    using Table = PackedTable<Key>;
    using Slots = typename Table::Slots;
    auto clock = std::chrono::steady_clock::now();
    const std::size_t d = depth_;
    const std::size_t positions = text.size() > d ? text.size() - d : 0;
    if (threads <= 0) threads = ciarlotto::AvailableCores();
    threads = static_cast<int>(std::clamp<std::size_t>(positions / kPositionsPerThread, 1,
                                                       static_cast<std::size_t>(threads)));
    const auto shards = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(positions / kPositionsPerThread, 1, kMostShards));
    contexts_->shards = shards;
    figures_.threads = threads;
    figures_.shards = static_cast<int>(shards);
    const Key contextMask = LowBytes<Key>(d);
    const auto contextOf = [](const auto& slot) { return static_cast<Key>(slot.KeyOf() >> 8); };

    // The grams counted a stretch of the text at a time, so that the text is read once in all
    // and a shard's table is only written by one thread: each part of the stretch sorted by the
    // shard of its grams' contexts, then each shard's positions in every part counted.
    const std::size_t parts =
        std::min(kStretchParts, (positions + kPartPositions - 1) / kPartPositions);
    using Offsets = std::vector<std::uint16_t, ciarlotto::LargeArrayAllocator<std::uint16_t>>;
    std::vector<Offsets> given(parts, Offsets(kPartPositions));
    std::vector<std::uint32_t> starts(parts * (shards + 1));  // of part p's shard s: [p][s]
    std::vector<Table> counted(shards, Table(0));
    for (std::size_t stretch = 0; stretch < positions; stretch += parts * kPartPositions) {
        // A counting sort: the shard of each position kept in a byte, so that each is taken
        // once. Without the bytes, the parts took twice as long on 15 cores.
        ciarlotto::ShareOut(threads, parts, [&](std::size_t part) {
            static_assert(kMostShards <= 256 && kPartPositions <= 65536);
            const std::size_t begin = std::min(positions, stretch + part * kPartPositions);
            const std::size_t end = std::min(positions, begin + kPartPositions);
            const std::uint32_t count = shards;  // in a register, not read again after a store
            std::uint8_t shardOf[kPartPositions];
            std::uint32_t at[kMostShards + 1] = {};
            for (std::size_t p = begin; p < end; ++p) {
                const Key gram = GramAt<Key>(text, p, d + 1);
                const std::uint32_t s = ShardOf(static_cast<Key>(gram >> 8), count);
                shardOf[p - begin] = static_cast<std::uint8_t>(s);
                ++at[s + 1];
            }
            for (std::uint32_t s = 0; s < count; ++s) at[s + 1] += at[s];
            std::copy(at, at + count + 1, &starts[part * (count + 1)]);
            std::uint16_t* out = given[part].data();
            for (std::size_t i = 0; i < end - begin; ++i) {
                out[at[shardOf[i]]++] = static_cast<std::uint16_t>(i);
            }
        });
        // Each gram read from the text again where its offset points, rather than passed on:
        // 2 bytes a position crossing between cores, not 8 or 16, took a third less time on
        // 15 cores.
        ciarlotto::ShareOut(threads, shards, [&](std::size_t shard) {
            struct Pending {
                Key gram;
                std::uint64_t hash;
            };
            Table& table = counted[shard];
            Pending ahead[kAhead];
            std::size_t queued = 0;
            for (std::size_t part = 0; part < parts; ++part) {
                const std::uint16_t* own = given[part].data();
                const std::uint32_t* start = &starts[part * (shards + 1)];
                const std::size_t base = stretch + part * kPartPositions;
                for (std::size_t i = start[shard]; i < start[shard + 1]; ++i) {
                    const Key gram = GramAt<Key>(text, base + own[i], d + 1);
                    const std::uint64_t hash = Table::HashOf(gram);
                    table.Prefetch(hash);
                    Pending& slot = ahead[queued++ % kAhead];
                    if (queued > kAhead) table.Add(slot.gram, slot.hash);
                    slot = {gram, hash};
                }
            }
            for (std::size_t q = queued - std::min(queued, kAhead); q < queued; ++q) {
                table.Add(ahead[q % kAhead].gram, ahead[q % kAhead].hash);
            }
        });
    }
    std::vector<Offsets>().swap(given);
    figures_.countMs = MillisecondsSince(clock);

    // Each shard's contexts numbered as its grams first meet them, and how many grams each has:
    // a probe a gram. With the grams sorted by key instead, the build on shuffled words at depth
    // 6 took a third longer on 2 cores and an eighth longer on 15.
    auto& tables = contexts_->Tables<Key>();
    tables.resize(shards, Table(0));
    std::vector<Slots> grams(shards);
    std::vector<std::vector<std::uint32_t>> placed(shards);  // a gram's node, then its edge
    std::vector<std::vector<std::uint32_t>> sizes(shards);   // a node's edges, then where it is
    std::vector<std::size_t> nodes(shards + 1, 0);
    ciarlotto::ShareOut(threads, shards, [&](std::size_t shard) {
        grams[shard] = counted[shard].Take();
        const Slots& own = grams[shard];
        Table& contexts = tables[shard];
        contexts = Table(own.size() / 4, kContextLoad);
        std::vector<std::uint32_t>& node = placed[shard];
        std::vector<std::uint32_t>& size = sizes[shard];
        node.resize(own.size());
        WorkAhead(
            own.size(), [&](std::size_t g) { contexts.Prefetch(Table::HashOf(contextOf(own[g]))); },
            [&](std::size_t g) {
                const Key context = contextOf(own[g]);
                const auto fresh = static_cast<std::uint32_t>(size.size() + 1);
                const std::uint32_t n = contexts.FindOrPut(context, Table::HashOf(context), fresh);
                if (n == fresh) size.push_back(0);
                ++size[n - 1];
                node[g] = n - 1;
            });
        nodes[shard + 1] = size.size();
    });
    std::vector<Table>().swap(counted);

    // Shard s's records from firstRecord[s]: a head for each of its nodes and its edges.
    std::vector<std::size_t> firstRecord(shards + 1, 0);
    for (std::uint32_t s = 0; s < shards; ++s) {
        nodes[s + 1] += nodes[s];
        figures_.edges += grams[s].size();
        firstRecord[s + 1] = firstRecord[s] + (nodes[s + 1] - nodes[s]) + grams[s].size();
    }
    figures_.nodes = nodes[shards];
    records_.resize(firstRecord[shards]);

    // Each shard's nodes laid out one after another, each gram put among its node's edges, and
    // each context given where its node's head is.
    ciarlotto::ShareOut(threads, shards, [&](std::size_t shard) {
        std::vector<std::uint32_t>& next = sizes[shard];  // then where a node's next edge goes
        auto at = static_cast<std::uint32_t>(firstRecord[shard]);
        for (std::uint32_t& size : next) {
            records_[at] = {0, size, 0};
            at += 1 + std::exchange(size, at + 1);
        }
        const Slots& own = grams[shard];
        std::vector<std::uint32_t>& place = placed[shard];
        for (std::size_t g = 0; g < own.size(); ++g) {
            const std::uint32_t e = next[place[g]]++;
            records_[e] = {own[g].value, kNone, static_cast<unsigned char>(own[g].low)};
            place[g] = e;
        }
        // Node n's edges now end where node n + 1's head is.
        tables[shard].MapValues([&](std::uint32_t n) {
            return (n == 1 ? static_cast<std::uint32_t>(firstRecord[shard]) : next[n - 2]) + 1;
        });
        std::vector<std::uint32_t>().swap(next);
    });
    figures_.groupMs = MillisecondsSince(clock);

    // Each edge's next context, the gram without its first character: a probe of its shard. Then
    // each node's edges in ascending code order, with their running counts, its head with the
    // total.
    ciarlotto::ShareOut(threads, shards, [&](std::size_t shard) {
        Slots& own = grams[shard];
        const std::vector<std::uint32_t>& place = placed[shard];
        const auto nextOf = [&](std::size_t g) {
            return static_cast<Key>(own[g].KeyOf() & contextMask);
        };
        WorkAhead(
            own.size(),
            [&](std::size_t g) {
                const Key next = nextOf(g);
                tables[ShardOf(next, shards)].Prefetch(Table::HashOf(next));
            },
            [&](std::size_t g) {
                const Key next = nextOf(g);
                const std::uint32_t head = tables[ShardOf(next, shards)].Find(next);
                records_[place[g]].link = head == 0 ? kNone : head - 1;
            });
        Slots().swap(own);
        std::vector<std::uint32_t>().swap(placed[shard]);
        for (Record* head = records_.data() + firstRecord[shard];
             head < records_.data() + firstRecord[shard + 1]; head += 1 + head->link) {
            Record* begin = head + 1;
            Record* end = begin + head->link;
            // Mostly a few edges, so an insertion sort.
            for (Record* e = begin + 1; e < end; ++e) {
                const Record edge = *e;
                Record* to = e;
                for (; to > begin && to[-1].code > edge.code; --to) *to = to[-1];
                *to = edge;
            }
            std::uint32_t running = 0;
            for (Record* e = begin; e < end; ++e) e->cumulative = running += e->cumulative;
            head->cumulative = running;
        }
    });
    figures_.linkMs = MillisecondsSince(clock);
}

TransitionGraph::~TransitionGraph() = default;

std::uint32_t TransitionGraph::NodeOf(std::string_view context) const {
    if (context.size() != depth_) return kNone;
    const auto find = [&](auto key) {
        auto& tables = contexts_->Tables<decltype(key)>();
        const std::uint32_t node = tables[ShardOf(key, contexts_->shards)].Find(key);
        return node == 0 ? kNone : node - 1;
    };
    if (depth_ + 1 <= sizeof(std::uint64_t)) return find(Pack<std::uint64_t>(context));
    return find(Pack<Wide>(context));
}

int TransitionGraph::Draw(std::uint32_t& node, ciarlotto::RandomSource& random) const {
    if (node == kNone) {
        random.NextPosition(0);
        return ciarlotto::kDeadEnd;
    }
    const Record* head = records_.data() + node;
    const auto R = static_cast<std::uint32_t>(random.NextPosition(head->cumulative));
    const Record* edge = head + 1;
    if (head->link <= 8) {
        while (edge->cumulative < R) ++edge;
    } else {
        edge = std::lower_bound(edge, edge + head->link, R,
                                [](const Record& e, std::uint32_t r) { return e.cumulative < r; });
    }
    node = edge->link;
    return edge->code;
}

std::size_t TransitionGraph::Bytes() const {
    std::size_t bytes = records_.capacity() * sizeof(Record);
    for (const auto& table : contexts_->narrow) bytes += table.Bytes();
    for (const auto& table : contexts_->wide) bytes += table.Bytes();
    return bytes;
}

}  // namespace bench_support
