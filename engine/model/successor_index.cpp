#include "engine/model/successor_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/model/context_hash.h"
#include "engine/model/packed_text.h"
#include "engine/model/prefix_sort.h"
#include "engine/support/workers.h"

namespace ciarlotto {

namespace {

// The character after the `depth` characters at position s.
unsigned Successor(const char* w, std::size_t s, std::size_t depth) {
    return static_cast<unsigned char>(w[s + depth]);
}

// A position or entry of the index, from a count that the text's size keeps below 2^31.
Position At(std::size_t s) {
    return static_cast<Position>(s);
}

// Which of `subBuckets` sub-buckets a context goes to, by its first characters: cheap to take
// from any position, and within one bucket contexts that share their first eight characters are
// rare.
std::size_t SubBucketOf(std::string_view w, std::size_t at, std::size_t depth,
                        std::size_t subBuckets) {
    const std::uint64_t head = BigEndianPrefix(w, at, std::min(depth, kPackedContext));
    const std::uint64_t mixed = ((head ^ depth) * kSecondMultiplier) >> 32;
    return static_cast<std::size_t>((mixed * subBuckets) >> 32);
}

// Sorts positions by their `depth` characters, then by the one after, when at most kFewContexts
// different contexts start there, the usual case in a bucket or sub-bucket: each position is
// compared with the contexts met so far, then one counting pass orders them all, where a full
// sort would read every character again. How many contexts there were, or -1 (positions
// untouched) if there were more.
constexpr int kFewContexts = 4;

// How far ahead a pass over positions asks for the characters it will read.
constexpr std::size_t kAhead = 16;

int SortFewContexts(std::string_view text, std::size_t depth, std::span<Position> positions,
                    std::vector<Position>& scratch) {
    const char* w = text.data();
    const std::size_t m = positions.size();
    scratch.resize(m);
    Position* key = scratch.data();      // context number << 8 | successor
    Position first[kFewContexts];        // where each context was first met
    std::uint64_t packed[kFewContexts];  // and the context, if it packs into a word
    unsigned contexts = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (i + kAhead < m) __builtin_prefetch(w + positions[i + kAhead]);
        const Position s = positions[i];
        unsigned c = 0;
        if (depth <= kPackedContext) {
            const std::uint64_t context = PackedChars(text, s, depth);
            while (c < contexts && packed[c] != context) ++c;
            if (c < kFewContexts) packed[c] = context;
        } else {
            while (c < contexts && std::memcmp(w + s, w + first[c], depth) != 0) ++c;
        }
        if (c == contexts) {
            if (contexts == kFewContexts) return -1;
            first[contexts++] = s;
        }
        key[i] = c << 8 | Successor(w, s, depth);
    }
    // The contexts in text order.
    Position rank[kFewContexts];
    for (unsigned c = 0; c < contexts; ++c) {
        rank[c] = 0;
        for (unsigned other = 0; other < contexts; ++other) {
            rank[c] += std::memcmp(w + first[other], w + first[c], depth) < 0;
        }
    }
    for (std::size_t i = 0; i < m; ++i) key[i] = rank[key[i] >> 8] << 8 | (key[i] & 0xFF);
    if (m <= 32) {
        // Too few to pay for the counts: ranked keys beside the positions, sorted.
        std::uint64_t items[32];
        for (std::size_t i = 0; i < m; ++i) {
            items[i] = std::uint64_t{key[i]} << 32 | positions[i];
        }
        std::sort(items, items + m);
        for (std::size_t i = 0; i < m; ++i) positions[i] = static_cast<Position>(items[i]);
        return static_cast<int>(contexts);
    }
    scratch.resize(2 * m);
    key = scratch.data();
    Position* const out = scratch.data() + m;
    std::uint32_t start[kFewContexts * 256 + 1] = {};
    const std::size_t keys = std::size_t{contexts} * 256;
    for (std::size_t i = 0; i < m; ++i) ++start[key[i] + 1];
    for (std::size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
    for (std::size_t i = 0; i < m; ++i) out[start[key[i]]++] = positions[i];
    std::copy(out, out + m, positions.begin());
    return static_cast<int>(contexts);
}

// A pass over a stretch of positions checks for a cancel request this often.
constexpr std::size_t kCancelChunk = std::size_t{1} << 18;

}  // namespace

// What the phases of the constructor hand on to each other. Each worker counts, then scatters, a
// stretch of the text of its own.
struct SuccessorIndex::Build {
    std::string_view w;
    std::size_t d = 0;
    std::size_t count = 0;  // positions with a successor
    std::size_t buckets = 0;
    int workers = 1;
    const CancelFlag* cancel = nullptr;
    // The pass under way, of the share of the whole build.
    std::unique_ptr<SharePart> part;
    // For each worker and bucket, where the worker's next position of that bucket goes.
    std::vector<std::vector<std::uint32_t>> cursor;
    // A bucket's number among the huge ones placed by successor, or -1; empty when there are none.
    std::vector<std::int32_t> huge;
    // For each worker, huge bucket and successor, where the worker's next such position goes.
    std::vector<std::vector<std::uint32_t>> successorCursor;

    std::pair<std::size_t, std::size_t> Stretch(int worker) const {
        const auto t = static_cast<std::size_t>(worker);
        const auto n = static_cast<std::size_t>(workers);
        return {count * t / n, count * (t + 1) / n};
    }

    // ForEachContextHash over the worker's stretch, checking for a cancel request as it goes.
    template <typename Visit>
    void VisitStretch(int worker, Visit visit) const {
        const auto [begin, end] = Stretch(worker);
        for (std::size_t from = begin; from < end; from += kCancelChunk) {
            ThrowIfCancelled(cancel);
            ForEachContextHash(w, d, from, std::min(end, from + kCancelChunk), visit);
            if (part) part->Add(std::min(end, from + kCancelChunk) - from);
        }
    }

    // The next of the build's passes over the text begins: `passes` in all, `pass` from 0.
    void BeginPass(WorkShare* share, std::uint32_t start, int pass, int passes) {
        if (share == nullptr) return;
        const auto span = static_cast<int>(WorkShare::kWhole - start);
        part = std::make_unique<SharePart>(
            share, start + static_cast<std::uint32_t>(span * pass / passes),
            start + static_cast<std::uint32_t>(span * (pass + 1) / passes), count);
    }
};

std::size_t SuccessorIndex::HashBucket(std::uint64_t hash) const {
    return FibonacciSlot(hash, hashBits_);
}

SuccessorIndex::SuccessorIndex(SharedBytes text, int depth, const CancelFlag* cancel,
                               const IndexOptions& options)
    : text_(std::move(text)),
      depth_(static_cast<std::size_t>(depth)),
      hugeBucket_(options.HugeBucket),
      split_(options.Split) {
    if (text_->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("text too long to index");
    }
    Build build;
    build.w = *text_;
    build.d = static_cast<std::size_t>(depth);
    // Only positions with a successor at this depth are kept, so Find has nothing to leave out.
    build.count = build.w.size() > build.d ? build.w.size() - build.d : 0;
    // About 16 positions a bucket, and at most 65,536 buckets: the counts stay in the cache while
    // the positions are scattered, which on a large text matters more than small buckets; the
    // sub-buckets make up for it there.
    hashBits_ = 10;
    while ((std::size_t{1} << hashBits_) < build.count / 16 && hashBits_ < 16) ++hashBits_;
    build.buckets = std::size_t{1} << hashBits_;
    build.workers = WorkersFor(build.count);
    build.cancel = cancel;
    if (options.Marked) oneSuccessor_.assign(build.count / 64 + 1, 0);

    // Counting, placing the huge buckets (a pass when there are any), scattering: about the
    // same time each.
    const std::uint32_t start = ShareFrom(options.Share);
    build.BeginPass(options.Share, start, 0, 3);
    CountBuckets(build);
    build.BeginPass(options.Share, start, 1, 3);
    PlaceHugeBuckets(build);
    build.BeginPass(options.Share, start, 2, 3);
    Scatter(build);
    Split(build);
}

void SuccessorIndex::CountBuckets(Build& build) {
    // The counts of worker t for bucket b become where its first position for b goes.
    build.cursor.resize(static_cast<std::size_t>(build.workers));
    RunWorkers(build.workers, [&](int worker) {
        auto& counts = build.cursor[static_cast<std::size_t>(worker)];
        counts.assign(build.buckets, 0);
        build.VisitStretch(worker,
                           [&](std::size_t, std::uint64_t hash) { ++counts[HashBucket(hash)]; });
    });
    bucketStart_.assign(build.buckets + 1, 0);
    std::uint32_t placed = 0;
    for (std::size_t b = 0; b < build.buckets; ++b) {
        bucketStart_[b] = placed;
        for (auto& counts : build.cursor) placed += std::exchange(counts[b], placed);
    }
    bucketStart_[build.buckets] = placed;
}

void SuccessorIndex::PlaceHugeBuckets(Build& build) {
    // A bucket of a very frequent context (the empty one at depth 0, a space at depth 1) would
    // take long to sort, and memory in proportion: if it holds that context alone, as it most
    // often does, its positions are placed by successor at once. That needs their successors
    // counted first, and their contexts compared, in one more pass in text order.
    bySuccessor_.assign(build.buckets, false);
    std::vector<std::size_t> hugeBuckets;
    for (std::size_t b = 0; b < build.buckets; ++b) {
        if (bucketStart_[b + 1] - bucketStart_[b] >= hugeBucket_) hugeBuckets.push_back(b);
    }
    if (hugeBuckets.empty()) return;
    std::vector<std::int32_t>& huge = build.huge;
    huge.assign(build.buckets, -1);
    for (std::size_t h = 0; h < hugeBuckets.size(); ++h) {
        huge[hugeBuckets[h]] = static_cast<std::int32_t>(h);
    }
    const std::string_view w = build.w;
    const std::size_t d = build.d;
    struct Seen {
        Position first = kNoPosition;  // the first position met in this worker's stretch
        bool mixed = false;            // another context met there
    };
    std::vector<std::vector<Seen>> seen(static_cast<std::size_t>(build.workers));
    build.successorCursor.resize(static_cast<std::size_t>(build.workers));
    RunWorkers(build.workers, [&](int worker) {
        auto& counts = build.successorCursor[static_cast<std::size_t>(worker)];
        auto& contexts = seen[static_cast<std::size_t>(worker)];
        counts.assign(hugeBuckets.size() * 256, 0);
        contexts.assign(hugeBuckets.size(), {});
        build.VisitStretch(worker, [&](std::size_t s, std::uint64_t hash) {
            const std::int32_t h = huge[HashBucket(hash)];
            if (h < 0) return;
            ++counts[static_cast<std::size_t>(h) * 256 + Successor(w.data(), s, d)];
            Seen& context = contexts[static_cast<std::size_t>(h)];
            if (context.first == kNoPosition) {
                context.first = At(s);
            } else if (!context.mixed) {
                context.mixed = std::memcmp(w.data() + s, w.data() + context.first, d) != 0;
            }
        });
    });
    for (std::size_t h = 0; h < hugeBuckets.size(); ++h) {
        Position first = kNoPosition;
        bool mixed = false;
        for (const auto& contexts : seen) {
            const Seen& context = contexts[h];
            if (context.first == kNoPosition) continue;
            if (first == kNoPosition) first = context.first;
            mixed = mixed || context.mixed ||
                    std::memcmp(w.data() + context.first, w.data() + first, d) != 0;
        }
        if (mixed) {
            huge[hugeBuckets[h]] = -1;  // scattered and sorted as any other
            continue;
        }
        bySuccessor_[hugeBuckets[h]] = true;
        std::uint32_t next = bucketStart_[hugeBuckets[h]];
        for (std::size_t k = h * 256; k < h * 256 + 256; ++k) {
            for (auto& counts : build.successorCursor) next += std::exchange(counts[k], next);
        }
    }
}

void SuccessorIndex::Scatter(Build& build) {
    suffixes_.resize(build.count);
    const std::string_view w = build.w;
    const std::size_t d = build.d;
    // Scattered positions land all over the array, so the first few hundred thousand of them
    // would take a page fault each, which no cancel check can cut short; the pages are mapped
    // first instead, in pieces, each worker its share.
    RunWorkers(build.workers, [&](int worker) {
        const auto [begin, end] = build.Stretch(worker);
        constexpr std::size_t kPiece = std::size_t{1} << 20;  // positions
        for (std::size_t from = begin; from < end; from += kPiece) {
            ThrowIfCancelled(build.cancel);
            MapPagesNow(suffixes_.data() + from,
                        (std::min(end, from + kPiece) - from) * sizeof(Position));
        }
    });
    RunWorkers(build.workers, [&](int worker) {
        std::uint32_t* next = build.cursor[static_cast<std::size_t>(worker)].data();
        Position* out = suffixes_.data();
        if (build.huge.empty()) {
            build.VisitStretch(worker, [&](std::size_t s, std::uint64_t hash) {
                out[next[HashBucket(hash)]++] = At(s);
            });
            return;
        }
        std::uint32_t* nextBySuccessor =
            build.successorCursor[static_cast<std::size_t>(worker)].data();
        build.VisitStretch(worker, [&](std::size_t s, std::uint64_t hash) {
            const std::size_t b = HashBucket(hash);
            const std::int32_t h = build.huge[b];
            std::uint32_t& at = h < 0 ? next[b]
                                      : nextBySuccessor[static_cast<std::size_t>(h) * 256 +
                                                        Successor(w.data(), s, d)];
            out[at++] = At(s);
        });
    });
}

void SuccessorIndex::Split(Build& build) {
    // On a text of up to a few million positions the buckets are small but for those of frequent
    // contexts, which hold little else, so none is split. On a larger one each bucket is split
    // by a second hash into sub-buckets of about 24 positions, so that a search reads only those
    // of its own sub-bucket whatever the size of the text: a third of a byte a position.
    const std::size_t buckets = build.buckets;
    const std::size_t average = suffixes_.size() / buckets;
    if (depth_ > 0 && average >= 64) {
        subBuckets_ = average / 24;
    } else if (depth_ > 0 && split_) {
        subBuckets_ = std::max<std::size_t>(average / 24, 4);
    }
    if (subBuckets_ > 0) subTable_.reset(new SubBucket[buckets * (subBuckets_ + 1)]);
    bucketState_ = std::make_unique<std::atomic<std::uint8_t>[]>(buckets);

    // A bucket is sorted when first asked for, but a huge one of several contexts would keep that
    // step waiting: those are sorted now, shared out among the workers.
    std::vector<std::size_t> huge;
    for (std::size_t b = 0; b < buckets; ++b) {
        if (!bySuccessor_[b] && bucketStart_[b + 1] - bucketStart_[b] >= hugeBucket_) {
            huge.push_back(b);
            bucketState_[b].store(kSorted, std::memory_order_relaxed);
        }
    }
    const auto n = static_cast<std::size_t>(build.workers);
    RunWorkers(build.workers, [&](int worker) {
        std::vector<Position> scratch;
        for (std::size_t h = static_cast<std::size_t>(worker); h < huge.size(); h += n) {
            ThrowIfCancelled(build.cancel);
            SortBucket(huge[h], scratch);
        }
    });
    if (!oneSuccessor_.empty()) {
        for (const std::size_t b : huge) {
            ThrowIfCancelled(build.cancel);
            MarkOneSuccessor(b);
        }
    }
}

void SuccessorIndex::SortBucketOnce(std::size_t bucket) {
    std::atomic<std::uint8_t>& state = bucketState_[bucket];
    if (state.load(std::memory_order_acquire) == kSorted) return;
    // Taken by a thread that sorts ahead: done within one bucket's sort, or given back unsorted
    // when that thread ran short of memory, and then sorted here.
    while (!SortIfFree(bucket, scratch_)) state.wait(kSorting, std::memory_order_acquire);
}

bool SuccessorIndex::SortIfFree(std::size_t bucket, std::vector<Position>& scratch) {
    std::atomic<std::uint8_t>& state = bucketState_[bucket];
    std::uint8_t expected = kUnsorted;
    if (!state.compare_exchange_strong(expected, kSorting, std::memory_order_acquire)) {
        return expected == kSorted;
    }
    try {
        SortBucket(bucket, scratch);
        if (!oneSuccessor_.empty()) MarkOneSuccessor(bucket);
    } catch (...) {
        // Left for another try, by a query or on another thread; its positions are all there.
        state.store(kUnsorted, std::memory_order_release);
        state.notify_all();
        throw;
    }
    state.store(kSorted, std::memory_order_release);
    state.notify_all();
    return true;
}

void SuccessorIndex::SortAhead(int threads) {
    if (!sortingAhead_.empty() || threads <= 0) return;
    const std::size_t buckets = bucketStart_.size() - 1;
    const auto sortAhead = [this, buckets](const std::stop_token& stop) {
        std::vector<Position> scratch;
        try {
            while (!stop.stop_requested()) {
                const std::size_t bucket = nextAhead_.fetch_add(1, std::memory_order_relaxed);
                if (bucket >= buckets) return;
                SortIfFree(bucket, scratch);
            }
        } catch (const std::bad_alloc&) {
            // Short of memory: the queries sort what is left, as without.
        }
    };
    try {
        for (int t = 0; t < threads; ++t) sortingAhead_.emplace_back(sortAhead);
    } catch (const std::system_error&) {
        // No more threads to be had: those started do the work.
    }
}

void SuccessorIndex::MarkAll(std::span<const Position> positions) {
    // Neighbouring positions of the text share a word, and their buckets may be sorted on two
    // threads at once.
    std::uint64_t* bits = oneSuccessor_.data();
    for (const Position s : positions) {
        std::atomic_ref(bits[s / 64])
            .fetch_or(std::uint64_t{1} << (s % 64), std::memory_order_release);
    }
}

void SuccessorIndex::MarkOneSuccessorRuns(std::span<const Position> sorted) {
    const std::string_view text = *text_;
    const std::size_t d = depth_;
    const auto same = [&](Position a, Position b) {
        if (d <= kPackedContext) return PackedChars(text, a, d) == PackedChars(text, b, d);
        return std::memcmp(text.data() + a, text.data() + b, d) == 0;
    };
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t end = i + 1;
        while (end < sorted.size() && same(sorted[end], sorted[i])) ++end;
        // Sorted by successor within the context: one successor when the first and last agree.
        if (Successor(text.data(), sorted[i], d) == Successor(text.data(), sorted[end - 1], d)) {
            MarkAll(sorted.subspan(i, end - i));
        }
        i = end;
    }
}

void SuccessorIndex::MarkOneSuccessor(std::size_t bucket) {
    const std::uint32_t from = bucketStart_[bucket];
    const std::span<const Position> positions(suffixes_.data() + from,
                                              bucketStart_[bucket + 1] - from);
    if (positions.empty()) return;
    const char* w = text_->data();
    if (bySuccessor_[bucket]) {
        // One context, in successor order.
        if (Successor(w, positions.front(), depth_) == Successor(w, positions.back(), depth_)) {
            MarkAll(positions);
        }
        return;
    }
    if (subBuckets_ == 0) return MarkOneSuccessorRuns(positions);
    // The table says which sub-buckets hold one context with one successor.
    const SubBucket* table = subTable_.get() + bucket * (subBuckets_ + 1);
    for (std::size_t k = 0; k < subBuckets_; ++k) {
        const auto part = std::span<const Position>(suffixes_.data() + table[k].Start(),
                                                    suffixes_.data() + table[k + 1].Start());
        if (!table[k].HoldsOneContext()) {
            MarkOneSuccessorRuns(part);
        } else if (table[k].HasOneSuccessor()) {
            MarkAll(part);
        }
    }
}

void SuccessorIndex::SortBucket(std::size_t bucket, std::vector<Position>& scratch) {
    const std::uint32_t from = bucketStart_[bucket];
    const std::span<Position> positions(suffixes_.data() + from, bucketStart_[bucket + 1] - from);
    const std::string_view text = *text_;
    const char* w = text.data();
    const std::size_t d = depth_;
    // By context, then by successor.
    const auto sort = [&](std::span<Position> part) {
        const int contexts = SortFewContexts(text, d, part, scratch);
        if (contexts < 0) SortByPrefix(text, part, 0, static_cast<int>(d) + 1);
        return contexts;
    };
    // The entry of a sub-bucket that starts at `start` and holds `part`, sorted, of one context.
    const auto oneContext = [&](Position start, std::span<const Position> part) {
        return SubBucket::OneContext(start, part.front(),
                                     Successor(w, part.front(), d) == Successor(w, part.back(), d));
    };
    const auto subBucketOf = [&](Position s) { return SubBucketOf(text, s, d, subBuckets_); };
    if (bySuccessor_[bucket]) {
        // One context, placed by successor already.
        if (subBuckets_ > 0) {
            // All in the sub-bucket of that context, the others empty.
            SubBucket* table = subTable_.get() + bucket * (subBuckets_ + 1);
            const std::size_t k = subBucketOf(positions[0]);
            const Position end = At(from + positions.size());
            for (std::size_t j = 0; j <= subBuckets_; ++j) {
                table[j] = SubBucket::Of(j <= k ? from : end);
            }
            table[k] = oneContext(from, positions);
        }
        return;
    }
    if (subBuckets_ == 0) {
        sort(positions);
        return;
    }
    // Grouped by sub-bucket, keeping their order, then each sorted on its own.
    SubBucket* table = subTable_.get() + bucket * (subBuckets_ + 1);
    std::vector<std::uint32_t> start(subBuckets_ + 1, 0);
    // The first pass meets each position's characters far apart in a large text: they are asked
    // for well ahead, so that the waits overlap.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + kAhead < positions.size()) __builtin_prefetch(w + positions[i + kAhead]);
        ++start[subBucketOf(positions[i]) + 1];
    }
    for (std::size_t k = 0; k < subBuckets_; ++k) start[k + 1] += start[k];
    scratch.resize(positions.size());
    for (const Position s : positions) scratch[start[subBucketOf(s)]++] = s;
    std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(positions.size()),
              positions.begin());
    for (std::size_t k = subBuckets_; k > 0; --k) start[k] = start[k - 1];
    start[0] = 0;
    for (std::size_t k = 0; k <= subBuckets_; ++k) table[k] = SubBucket::Of(from + start[k]);
    for (std::size_t k = 0; k < subBuckets_; ++k) {
        const auto part = positions.subspan(start[k], start[k + 1] - start[k]);
        if (sort(part) == 1) table[k] = oneContext(table[k].Start(), part);
    }
}

SuccessorRange SuccessorIndex::Find(std::string_view context) {
    const std::size_t d = context.size();
    if (d != depth_) return {};
    const std::size_t bucket = HashBucket(ContextHash(context));
    SortBucketOnce(bucket);
    const Position* base = suffixes_.data();
    const char* w = text_->data();
    const auto compare = [&](Position s) { return std::memcmp(w + s, context.data(), d); };
    Position lo;
    Position hi;
    if (subBuckets_ > 0) {
        const SubBucket* entry =
            subTable_.get() + bucket * (subBuckets_ + 1) + SubBucketOf(context, 0, d, subBuckets_);
        lo = entry[0].Start();
        hi = entry[1].Start();
        // A sub-bucket of one context: it is this one, or this one is not in the text.
        if (entry[0].HoldsOneContext()) {
            const Position first = entry[0].First();
            if (compare(first) != 0) return {};
            return {.First = lo,
                    .T = hi - lo,
                    .Successor = entry[0].HasOneSuccessor()
                                     ? static_cast<std::int32_t>(Successor(w, first, d))
                                     : -1,
                    .Occurrence = first};
        }
    } else {
        lo = bucketStart_[bucket];
        hi = bucketStart_[bucket + 1];
    }
    if (lo == hi) return {};
    // Most often the context is the only one in its bucket.
    if (compare(base[lo]) == 0 && compare(base[hi - 1]) == 0) return RangeOf(lo, hi);
    const Position* first =
        std::partition_point(base + lo, base + hi, [&](Position s) { return compare(s) < 0; });
    const Position* last =
        std::partition_point(first, base + hi, [&](Position s) { return compare(s) <= 0; });
    if (first == last) return {};
    return RangeOf(static_cast<std::size_t>(first - base), static_cast<std::size_t>(last - base));
}

SuccessorRange SuccessorIndex::RangeOf(std::size_t begin, std::size_t end) const {
    // Sorted by successor, and both ends read already by the search.
    const char* w = text_->data();
    const Position first = suffixes_[begin];
    const unsigned successor = Successor(w, first, depth_);
    const bool one = successor == Successor(w, suffixes_[end - 1], depth_);
    return {.First = At(begin),
            .T = At(end - begin),
            .Successor = one ? static_cast<std::int32_t>(successor) : -1,
            .Occurrence = first};
}

Position SuccessorIndex::EndOfSuccessorRun(const SuccessorRange& range, Position from) const {
    const char* w = text_->data();
    const Position* base = suffixes_.data();
    const unsigned code = Successor(w, base[from], depth_);
    const Position* end =
        std::partition_point(base + from, base + range.First + range.T,
                             [&](Position s) { return Successor(w, s, depth_) <= code; });
    return At(static_cast<std::size_t>(end - base));
}

std::size_t SuccessorIndex::Bytes() const {
    const std::size_t buckets = bucketStart_.size() - 1;
    return suffixes_.capacity() * sizeof(Position) + bucketStart_.capacity() * 4 + buckets +
           bySuccessor_.capacity() / 8 + oneSuccessor_.capacity() * sizeof(std::uint64_t) +
           scratch_.capacity() * sizeof(Position) +
           (subBuckets_ > 0 ? buckets * (subBuckets_ + 1) * sizeof(SubBucket) : 0);
}

}  // namespace ciarlotto
