#include "bench/transition_graph.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <type_traits>

#include "engine/model/context_hash.h"
#include "engine/support/available_cores.h"
#include "engine/support/random_source.h"
#include "engine/support/workers.h"

namespace bench_support {

namespace {

using Wide = unsigned __int128;

// Below this many positions a thread costs more to start than its share saves.
constexpr std::size_t kPositionsPerThread = std::size_t{1} << 16;

// Slots asked for ahead of their probe, so that the waits for them overlap.
constexpr std::size_t kAhead = 16;

// The slot of a key of up to 12 bytes.
std::uint64_t HashOf(Wide key) {
    return ciarlotto::MixBits(static_cast<std::uint64_t>(key) ^
                              ciarlotto::MixBits(static_cast<std::uint64_t>(key >> 64)));
}

// The shard of a context: one multiplication, since every thread takes it at every position.
std::uint32_t ShardOf(std::uint64_t context, std::uint32_t shards) {
    return static_cast<std::uint32_t>(
        (((context * ciarlotto::kFibonacciMultiplier) >> 32) * shards) >> 32);
}
std::uint32_t ShardOf(Wide context, std::uint32_t shards) {
    const std::uint64_t folded = static_cast<std::uint64_t>(context) ^
                                 static_cast<std::uint64_t>(context >> 64) * 0xC2B2AE3D27D4EB4FULL;
    return ShardOf(folded, shards);
}

// Keys of up to 12 bytes, each with a 32-bit value in one slot of 16 bytes: the key above the
// value, so that slots sort as their keys do. A value of 0 is an empty slot. Linear probing,
// doubled past 70% full. Not the project's OpenTable: over the same slots, half full at most and
// each slot taken by a second multiplication, the yardstick's count took 10-20% longer.
class PackedTable {
  public:
    explicit PackedTable(std::size_t expected) {
        while ((std::size_t{1} << bits_) * 7 < expected * 10) ++bits_;
        slots_.assign(std::size_t{1} << bits_, 0);
    }

    static Wide KeyOf(Wide slot) { return slot >> 32; }
    static std::uint32_t ValueOf(Wide slot) { return static_cast<std::uint32_t>(slot); }

    // Adds one to the value of `key`, made 0 first if absent.
    void Add(Wide key) {
        Wide* slot = &slots_[Probe(key)];
        if (*slot != 0) {
            ++*slot;
            return;
        }
        if ((used_ + 1) * 10 > slots_.size() * 7) {
            Grow();
            slot = &slots_[Probe(key)];
        }
        ++used_;
        *slot = (key << 32) | 1;
    }

    // Sets the value of a key not yet in the table.
    void Put(Wide key, std::uint32_t value) {
        Wide* slot = &slots_[Probe(key)];
        if (*slot == 0) ++used_;
        *slot = (key << 32) | value;
    }

    std::uint32_t Find(Wide key) const { return ValueOf(slots_[Probe(key)]); }

    void Prefetch(Wide key) const { __builtin_prefetch(slots_.data() + SlotOf(key)); }

    // The taken slots, sorted by key; the table is left empty.
    std::vector<Wide> TakeSorted() {
        std::vector<Wide> taken;
        taken.reserve(used_);
        for (const Wide slot : slots_) {
            if (slot != 0) taken.push_back(slot);
        }
        decltype(slots_)().swap(slots_);
        used_ = 0;
        std::sort(taken.begin(), taken.end());
        return taken;
    }

    std::size_t Bytes() const { return slots_.capacity() * sizeof(Wide); }

  private:
    std::size_t SlotOf(Wide key) const { return HashOf(key) >> (64 - bits_); }

    // The slot of `key`, or the empty one where it would go.
    std::size_t Probe(Wide key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = SlotOf(key);; at = (at + 1) & mask) {
            if (slots_[at] == 0 || KeyOf(slots_[at]) == key) return at;
        }
    }

    void Grow() {
        std::vector<Wide, ciarlotto::LargeArrayAllocator<Wide>> old(slots_.size() * 2, 0);
        old.swap(slots_);
        ++bits_;
        const std::size_t mask = slots_.size() - 1;
        for (const Wide slot : old) {
            if (slot == 0) continue;
            std::size_t at = SlotOf(KeyOf(slot));
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    int bits_ = 10;
    std::size_t used_ = 0;
    std::vector<Wide, ciarlotto::LargeArrayAllocator<Wide>> slots_;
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

double MillisecondsSince(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

}  // namespace

struct TransitionGraph::Contexts {
    std::vector<PackedTable> tables;  // one a shard
    std::uint32_t shards = 1;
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
    auto clock = std::chrono::steady_clock::now();
    const std::size_t d = depth_;
    const std::size_t positions = text.size() > d ? text.size() - d : 0;
    if (threads <= 0) threads = ciarlotto::AvailableCores();
    threads = static_cast<int>(std::clamp<std::size_t>(positions / kPositionsPerThread, 1,
                                                       static_cast<std::size_t>(threads)));
    const auto shards = static_cast<std::uint32_t>(threads);
    contexts_->shards = shards;
    figures_.threads = threads;
    const Key gramMask = LowBytes<Key>(d + 1);
    const Key contextMask = LowBytes<Key>(d);
    const auto contextOf = [](Wide slot) {
        return static_cast<Key>(PackedTable::KeyOf(slot) >> 8);
    };

    // Each shard's grams, counted in one scan of the whole text a thread, then sorted: by
    // context, since a gram is its context's characters followed by its successor's.
    std::vector<std::vector<Wide>> grams(shards);
    std::vector<std::size_t> nodes(shards + 1, 0);
    ciarlotto::RunWorkers(threads, [&](int worker) {
        const auto shard = static_cast<std::uint32_t>(worker);
        PackedTable table(0);
        Key ahead[kAhead];
        std::size_t owned = 0;
        Key gram = Pack<Key>(text.substr(0, std::min(d, text.size())));
        for (std::size_t p = 0; p < positions; ++p) {
            gram =
                static_cast<Key>((gram << 8) | static_cast<unsigned char>(text[p + d])) & gramMask;
            if (ShardOf(static_cast<Key>(gram >> 8), shards) != shard) continue;
            table.Prefetch(gram);
            Key& slot = ahead[owned % kAhead];
            if (owned >= kAhead) table.Add(slot);
            slot = gram;
            ++owned;
        }
        for (std::size_t k = owned > kAhead ? owned - kAhead : 0; k < owned; ++k) {
            table.Add(ahead[k % kAhead]);
        }
        grams[shard] = table.TakeSorted();
        const std::vector<Wide>& own = grams[shard];
        std::size_t count = 0;
        for (std::size_t e = 0; e < own.size(); ++e) {
            if (e == 0 || contextOf(own[e]) != contextOf(own[e - 1])) ++count;
        }
        nodes[shard + 1] = count;
    });
    figures_.countMs = MillisecondsSince(clock);

    std::vector<std::size_t> edges(shards + 1, 0);
    for (std::uint32_t s = 0; s < shards; ++s) {
        nodes[s + 1] += nodes[s];
        edges[s + 1] = edges[s] + grams[s].size();
    }
    figures_.nodes = nodes[shards];
    figures_.edges = edges[shards];
    first_.resize(figures_.nodes + 1);
    first_[figures_.nodes] = static_cast<std::uint32_t>(figures_.edges);
    cumulative_.resize(figures_.edges);
    link_.resize(figures_.edges);
    code_.resize(figures_.edges);

    // Each shard's contexts numbered in key order, its edges laid out after its node's start.
    auto& tables = contexts_->tables;
    tables.resize(shards, PackedTable(0));
    ciarlotto::RunWorkers(threads, [&](int worker) {
        const auto shard = static_cast<std::size_t>(worker);
        PackedTable& table = tables[shard];
        table = PackedTable(nodes[shard + 1] - nodes[shard]);
        std::size_t node = nodes[shard];
        std::uint32_t running = 0;
        const std::vector<Wide>& own = grams[shard];
        for (std::size_t e = 0; e < own.size(); ++e) {
            const std::size_t at = edges[shard] + e;
            if (e == 0 || contextOf(own[e]) != contextOf(own[e - 1])) {
                if (e != 0) ++node;
                first_[node] = static_cast<std::uint32_t>(at);
                running = 0;
            }
            cumulative_[at] = running += PackedTable::ValueOf(own[e]);
            code_[at] = static_cast<unsigned char>(PackedTable::KeyOf(own[e]));
        }
        const auto contextAt = [&](std::size_t n) {
            return contextOf(own[first_[n] - edges[shard]]);
        };
        const std::size_t begin = nodes[shard];
        WorkAhead(
            nodes[shard + 1] - begin, [&](std::size_t i) { table.Prefetch(contextAt(begin + i)); },
            [&](std::size_t i) {
                table.Put(contextAt(begin + i), static_cast<std::uint32_t>(begin + i + 1));
            });
    });
    figures_.groupMs = MillisecondsSince(clock);

    // Each edge's next context, the gram without its first character: a probe of its shard.
    ciarlotto::RunWorkers(threads, [&](int worker) {
        const auto shard = static_cast<std::size_t>(worker);
        std::vector<Wide>& own = grams[shard];
        const auto nextOf = [&](std::size_t e) {
            return static_cast<Key>(static_cast<Key>(PackedTable::KeyOf(own[e])) & contextMask);
        };
        WorkAhead(
            own.size(),
            [&](std::size_t e) {
                const Key next = nextOf(e);
                tables[ShardOf(next, shards)].Prefetch(next);
            },
            [&](std::size_t e) {
                const Key next = nextOf(e);
                const std::uint32_t node = tables[ShardOf(next, shards)].Find(next);
                link_[edges[shard] + e] = node == 0 ? kNone : node - 1;
            });
        std::vector<Wide>().swap(own);
    });
    figures_.linkMs = MillisecondsSince(clock);
}

TransitionGraph::~TransitionGraph() = default;

std::uint32_t TransitionGraph::NodeOf(std::string_view context) const {
    if (context.size() != depth_) return kNone;
    const auto find = [&](auto key) {
        const std::uint32_t node = contexts_->tables[ShardOf(key, contexts_->shards)].Find(key);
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
    const std::uint32_t begin = first_[node];
    const std::uint32_t end = first_[node + 1];
    const auto R = static_cast<std::uint32_t>(random.NextPosition(cumulative_[end - 1]));
    std::uint32_t e = begin;
    if (end - begin <= 8) {
        while (cumulative_[e] < R) ++e;
    } else {
        e = static_cast<std::uint32_t>(
            std::lower_bound(cumulative_.begin() + begin, cumulative_.begin() + end, R) -
            cumulative_.begin());
    }
    node = link_[e];
    return code_[e];
}

std::size_t TransitionGraph::Bytes() const {
    std::size_t bytes =
        (first_.capacity() + cumulative_.capacity() + link_.capacity()) * 4 + code_.capacity();
    for (const auto& table : contexts_->tables) bytes += table.Bytes();
    return bytes;
}

}  // namespace bench_support
