#include "engine/successor_index.h"

#include "engine/prefix_sort.h"
#include "engine/workers.h"

#include <divsufsort.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ciarlotto {

namespace {

// A context of up to 8 characters is its own hash: its bytes as one number, read with one load.
// A longer one gets a polynomial hash, the same whether computed at once or rolled along the text.
constexpr std::size_t kPackedContext = 8;
constexpr std::uint64_t kHashBase = 0x100000001B3ULL;

std::uint64_t PackedContext(const char* at, std::size_t depth) {
    std::uint64_t key = 0;
    std::memcpy(&key, at, depth);
    return key;
}

// The bits of an 8-byte load that hold its first `depth` (at most 8) bytes.
std::uint64_t ContextMask(std::size_t depth) {
    if (depth >= 8) return ~std::uint64_t{0};
    return std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * depth)) - 1
                                                      : ~(~std::uint64_t{0} >> (8 * depth));
}

// PackedContext of the `depth` (at most 8) characters at position s of w.
std::uint64_t PackedContextAt(std::string_view w, std::size_t s, std::size_t depth) {
    if (s + 8 > w.size()) return PackedContext(w.data() + s, depth);
    std::uint64_t word;
    std::memcpy(&word, w.data() + s, 8);
    return word & ContextMask(depth);
}

std::uint64_t ContextHash(std::string_view context) {
    if (context.size() <= kPackedContext) return PackedContext(context.data(), context.size());
    std::uint64_t hash = 0;
    for (const char c : context) hash = hash * kHashBase + static_cast<unsigned char>(c);
    return hash;
}

// Calls visit(position, hash) for positions begin .. end - 1, in order, with ContextHash of the
// `depth` characters that start there.
template <typename Visit>
void ForEachContextHash(std::string_view w, std::size_t depth, std::size_t begin, std::size_t end,
                        Visit visit) {
    if (begin >= end) return;
    if (depth <= kPackedContext) {
        // One load a position and no chain from one to the next; the bytes past the context are
        // masked off, and the last few positions, where 8 bytes would run past the text, are
        // read as they are.
        const std::uint64_t mask = ContextMask(depth);
        const std::size_t whole = w.size() >= 8 ? std::min(end, w.size() - 7) : begin;
        std::size_t s = begin;
        for (; s < whole; ++s) {
            std::uint64_t word;
            std::memcpy(&word, w.data() + s, 8);
            visit(s, word & mask);
        }
        for (; s < end; ++s) visit(s, PackedContext(w.data() + s, depth));
        return;
    }
    std::uint64_t hash = ContextHash(w.substr(begin, depth));
    std::uint64_t leading = 1;  // kHashBase^(depth - 1), the weight of the character that leaves
    for (std::size_t j = 1; j < depth; ++j) leading *= kHashBase;
    for (std::size_t s = begin;; ++s) {
        visit(s, hash);
        if (s + 1 == end) return;
        hash = (hash - static_cast<unsigned char>(w[s]) * leading) * kHashBase +
               static_cast<unsigned char>(w[s + depth]);
    }
}

// The character after the `depth` characters at position s.
int Successor(const char* w, std::size_t s, std::size_t depth) {
    return static_cast<unsigned char>(w[s + depth]);
}

// Which of `subBuckets` sub-buckets a context goes to, by its first characters: cheap to take
// from any position, and within one bucket contexts that share their first eight characters are
// rare.
std::size_t SubBucketOf(const char* context, std::size_t depth, std::size_t subBuckets) {
    const std::uint64_t head = BigEndianPrefix(context, std::min<std::size_t>(depth, 8));
    const std::uint64_t mixed = ((head ^ depth) * 0xD6E8FEB86659FD93ULL) >> 32;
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

int SortFewContexts(std::string_view text, std::size_t depth, std::span<std::int32_t> positions,
                    std::vector<std::int32_t>& scratch) {
    const char* w = text.data();
    const std::size_t m = positions.size();
    scratch.resize(m);
    std::int32_t* key = scratch.data();  // context number << 8 | successor
    std::int32_t first[kFewContexts];    // where each context was first met
    std::uint64_t packed[kFewContexts];  // and the context, if it packs into a word
    int contexts = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (i + kAhead < m) __builtin_prefetch(w + positions[i + kAhead]);
        const std::int32_t s = positions[i];
        int c = 0;
        if (depth <= kPackedContext) {
            const std::uint64_t context = PackedContextAt(text, static_cast<std::size_t>(s), depth);
            while (c < contexts && packed[c] != context) ++c;
            if (c < kFewContexts) packed[c] = context;
        } else {
            while (c < contexts && std::memcmp(w + s, w + first[c], depth) != 0) ++c;
        }
        if (c == contexts) {
            if (contexts == kFewContexts) return -1;
            first[contexts++] = s;
        }
        key[i] = c << 8 | Successor(w, static_cast<std::size_t>(s), depth);
    }
    // The contexts in text order.
    int rank[kFewContexts];
    for (int c = 0; c < contexts; ++c) {
        rank[c] = 0;
        for (int other = 0; other < contexts; ++other) {
            rank[c] += std::memcmp(w + first[other], w + first[c], depth) < 0;
        }
    }
    for (std::size_t i = 0; i < m; ++i) key[i] = rank[key[i] >> 8] << 8 | (key[i] & 0xFF);
    if (m <= 32) {
        // Too few to pay for the counts: ranked keys beside the positions, sorted.
        std::uint64_t items[32];
        for (std::size_t i = 0; i < m; ++i) {
            items[i] = std::uint64_t(static_cast<std::uint32_t>(key[i])) << 32 |
                       static_cast<std::uint32_t>(positions[i]);
        }
        std::sort(items, items + m);
        for (std::size_t i = 0; i < m; ++i) positions[i] = static_cast<std::int32_t>(items[i]);
        return contexts;
    }
    scratch.resize(2 * m);
    key = scratch.data();
    std::int32_t* const out = scratch.data() + m;
    std::uint32_t start[kFewContexts * 256 + 1] = {};
    const std::size_t keys = static_cast<std::size_t>(contexts) * 256;
    for (std::size_t i = 0; i < m; ++i) ++start[key[i] + 1];
    for (std::size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
    for (std::size_t i = 0; i < m; ++i) out[start[key[i]]++] = positions[i];
    std::copy(out, out + m, positions.begin());
    return contexts;
}

}  // namespace

// Suffixes are bucketed by their first two bytes; a one-byte suffix (the last byte of the text)
// sorts before every two-byte suffix with the same first byte, so it gets a bucket of its own.
std::size_t SuccessorIndex::BucketKey(std::string_view text, std::size_t start) {
    const auto first = static_cast<unsigned char>(text[start]);
    if (start + 1 >= text.size()) return first * 257u;
    return first * 257u + static_cast<unsigned char>(text[start + 1]) + 1u;
}

SuccessorIndex::SuccessorIndex(SharedBytes text) : text_(std::move(text)) {
    const std::string_view w = *text_;
    if (w.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("text too long to index");
    }
    const auto n = static_cast<std::int32_t>(w.size());
    suffixes_.resize(w.size());
    if (n > 0 &&
        divsufsort(reinterpret_cast<const sauchar_t*>(w.data()), suffixes_.data(), n) != 0) {
        throw std::runtime_error("suffix sorting failed");
    }
    CountBuckets(w.size());
}

SuccessorIndex::SuccessorIndex(SharedBytes text, int depth)
    : text_(std::move(text)), depth_(depth) {
    if (text_->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("text too long to index");
    }
    // Only positions with a successor at this depth are kept, so Find has nothing to leave out.
    const std::string_view w = *text_;
    const auto d = static_cast<std::size_t>(depth);
    const std::size_t count = w.size() > d ? w.size() - d : 0;
    // About 16 positions a bucket, and at most 65,536 buckets: the counts stay in the cache while
    // the positions are scattered, which on a large text matters more than small buckets; the
    // sub-buckets make up for it there.
    hashBits_ = 10;
    while ((std::size_t{1} << hashBits_) < count / 16 && hashBits_ < 16) ++hashBits_;
    const std::size_t buckets = std::size_t{1} << hashBits_;

    // Each worker counts, then scatters, a stretch of the text of its own: the counts of worker
    // t for bucket b become where its first position for b goes.
    const int workers = WorkersFor(count);
    const auto stretch = [&](int worker) {
        return std::pair(
            count * static_cast<std::size_t>(worker) / static_cast<std::size_t>(workers),
            count * static_cast<std::size_t>(worker + 1) / static_cast<std::size_t>(workers));
    };
    std::vector<std::vector<std::uint32_t>> cursor(static_cast<std::size_t>(workers));
    RunWorkers(workers, [&](int worker) {
        auto& counts = cursor[static_cast<std::size_t>(worker)];
        counts.assign(buckets, 0);
        const auto [begin, end] = stretch(worker);
        ForEachContextHash(w, d, begin, end,
                           [&](std::size_t, std::uint64_t hash) { ++counts[HashBucket(hash)]; });
    });
    bucketStart_.assign(buckets + 1, 0);
    std::uint32_t placed = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketStart_[b] = placed;
        for (auto& counts : cursor) placed += std::exchange(counts[b], placed);
    }
    bucketStart_[buckets] = placed;

    // A bucket of a very frequent context (the empty one at depth 0, a space at depth 1) would
    // take long to sort, and memory in proportion: if it holds that context alone, as it most
    // often does, its positions are placed by successor at once. That needs their successors
    // counted first, and their contexts compared, in one more pass in text order.
    std::vector<std::size_t> hugeBuckets;
    for (std::size_t b = 0; b < buckets; ++b) {
        if (bucketStart_[b + 1] - bucketStart_[b] >= kHugeBucket) hugeBuckets.push_back(b);
    }
    std::vector<std::int32_t> huge;  // a bucket's number among the huge ones, or -1
    if (!hugeBuckets.empty()) huge.assign(buckets, -1);
    for (std::size_t h = 0; h < hugeBuckets.size(); ++h) {
        huge[hugeBuckets[h]] = static_cast<std::int32_t>(h);
    }
    std::vector<std::vector<std::uint32_t>> successorCursor(static_cast<std::size_t>(workers));
    bySuccessor_.assign(buckets, false);
    if (!hugeBuckets.empty()) {
        struct Seen {
            std::int32_t first = -1;  // the first position met in this worker's stretch
            bool mixed = false;       // another context met there
        };
        std::vector<std::vector<Seen>> seen(static_cast<std::size_t>(workers));
        RunWorkers(workers, [&](int worker) {
            auto& counts = successorCursor[static_cast<std::size_t>(worker)];
            auto& contexts = seen[static_cast<std::size_t>(worker)];
            counts.assign(hugeBuckets.size() * 256, 0);
            contexts.assign(hugeBuckets.size(), {});
            const auto [begin, end] = stretch(worker);
            ForEachContextHash(w, d, begin, end, [&](std::size_t s, std::uint64_t hash) {
                const std::int32_t h = huge[HashBucket(hash)];
                if (h < 0) return;
                ++counts[static_cast<std::size_t>(h) * 256 + Successor(w.data(), s, d)];
                Seen& context = contexts[static_cast<std::size_t>(h)];
                if (context.first < 0) {
                    context.first = static_cast<std::int32_t>(s);
                } else if (!context.mixed) {
                    context.mixed = std::memcmp(w.data() + s, w.data() + context.first, d) != 0;
                }
            });
        });
        for (std::size_t h = 0; h < hugeBuckets.size(); ++h) {
            std::int32_t first = -1;
            bool mixed = false;
            for (const auto& contexts : seen) {
                const Seen& context = contexts[h];
                if (context.first < 0) continue;
                if (first < 0) first = context.first;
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
                for (auto& counts : successorCursor) next += std::exchange(counts[k], next);
            }
        }
    }

    suffixes_.resize(count);
    RunWorkers(workers, [&](int worker) {
        std::uint32_t* next = cursor[static_cast<std::size_t>(worker)].data();
        std::uint32_t* nextBySuccessor = successorCursor[static_cast<std::size_t>(worker)].data();
        std::int32_t* out = suffixes_.data();
        const auto [begin, end] = stretch(worker);
        if (huge.empty()) {
            ForEachContextHash(w, d, begin, end, [&](std::size_t s, std::uint64_t hash) {
                out[next[HashBucket(hash)]++] = static_cast<std::int32_t>(s);
            });
            return;
        }
        ForEachContextHash(w, d, begin, end, [&](std::size_t s, std::uint64_t hash) {
            const std::size_t b = HashBucket(hash);
            const std::int32_t h = huge[b];
            std::uint32_t& at = h < 0 ? next[b]
                                      : nextBySuccessor[static_cast<std::size_t>(h) * 256 +
                                                        Successor(w.data(), s, d)];
            out[at++] = static_cast<std::int32_t>(s);
        });
    });
    cursor = {};

    // On a text of up to a few million positions the buckets are small but for those of frequent
    // contexts, which hold little else, so none is split. On a larger one each bucket is split
    // by a second hash into sub-buckets of about 24 positions, so that a search reads only those
    // of its own sub-bucket whatever the size of the text: at most half a byte a position.
    const std::size_t average = count / buckets;
    subBuckets_ = depth_ > 0 && average >= 64 ? average / 24 : 0;
    if (subBuckets_ > 0) subTable_.reset(new SubBucket[buckets * (subBuckets_ + 1)]);
    bucketSorted_.assign(buckets, false);
}

void SuccessorIndex::SortBucketOnce(std::size_t bucket) const {
    if (bucketSorted_[bucket]) return;
    bucketSorted_[bucket] = true;
    const std::uint32_t from = bucketStart_[bucket];
    const std::span<std::int32_t> positions(suffixes_.data() + from,
                                            bucketStart_[bucket + 1] - from);
    const char* w = text_->data();
    const auto d = static_cast<std::size_t>(depth_);
    // By context, then by successor.
    const auto sort = [&](std::span<std::int32_t> part) {
        const int contexts = SortFewContexts(*text_, d, part, scratch_);
        if (contexts < 0) SortByPrefix(*text_, part, 0, depth_ + 1);
        return contexts;
    };
    // The entry of a sub-bucket that starts at `start` and holds `part`, sorted, of one context.
    const auto oneContext = [&](std::uint32_t start, std::span<const std::int32_t> part) {
        const int successor = Successor(w, static_cast<std::size_t>(part.front()), d);
        const bool only = successor == Successor(w, static_cast<std::size_t>(part.back()), d);
        return SubBucket{start | kOneContext, part.front(), only ? successor : -1};
    };
    if (bySuccessor_[bucket]) {
        // One context, placed by successor already.
        if (subBuckets_ > 0) {
            // All in the sub-bucket of that context, the others empty.
            SubBucket* table = subTable_.get() + bucket * (subBuckets_ + 1);
            const std::size_t k = SubBucketOf(w + positions[0], d, subBuckets_);
            const auto end = static_cast<std::uint32_t>(from + positions.size());
            for (std::size_t j = 0; j <= subBuckets_; ++j) table[j] = {j <= k ? from : end, 0, -1};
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
        ++start[SubBucketOf(w + positions[i], d, subBuckets_) + 1];
    }
    for (std::size_t k = 0; k < subBuckets_; ++k) start[k + 1] += start[k];
    scratch_.resize(positions.size());
    for (const std::int32_t s : positions)
        scratch_[start[SubBucketOf(w + s, d, subBuckets_)]++] = s;
    std::copy(scratch_.begin(), scratch_.end(), positions.begin());
    for (std::size_t k = subBuckets_; k > 0; --k) start[k] = start[k - 1];
    start[0] = 0;
    for (std::size_t k = 0; k <= subBuckets_; ++k) table[k] = {from + start[k], 0, -1};
    for (std::size_t k = 0; k < subBuckets_; ++k) {
        const auto part = positions.subspan(start[k], start[k + 1] - start[k]);
        if (sort(part) == 1) table[k] = oneContext(table[k].start, part);
    }
}

SuccessorRange SuccessorIndex::SearchOneDepth(std::string_view context) const {
    const std::size_t d = context.size();
    if (static_cast<int>(d) != depth_) return {};
    const std::size_t bucket = HashBucket(ContextHash(context));
    SortBucketOnce(bucket);
    const auto* base = suffixes_.data();
    const char* w = text_->data();
    const auto compare = [&](std::int32_t s) { return std::memcmp(w + s, context.data(), d); };
    std::size_t lo;
    std::size_t hi;
    if (subBuckets_ > 0) {
        const SubBucket* entry = subTable_.get() + bucket * (subBuckets_ + 1) +
                                 SubBucketOf(context.data(), d, subBuckets_);
        lo = entry[0].start & ~kOneContext;
        hi = entry[1].start & ~kOneContext;
        // A sub-bucket of one context: it is this one, or this one is not in the text.
        if ((entry[0].start & kOneContext) != 0) {
            if (compare(entry[0].first) != 0) return {};
            return {static_cast<std::int64_t>(lo), static_cast<std::uint32_t>(hi - lo),
                    entry[0].successor};
        }
    } else {
        lo = bucketStart_[bucket];
        hi = bucketStart_[bucket + 1];
    }
    if (lo == hi) return {};
    // Most often the context is the only one in its bucket.
    if (compare(base[lo]) == 0 && compare(base[hi - 1]) == 0) {
        return {static_cast<std::int64_t>(lo), static_cast<std::uint32_t>(hi - lo)};
    }
    const auto* first =
        std::partition_point(base + lo, base + hi, [&](std::int32_t s) { return compare(s) < 0; });
    const auto* last =
        std::partition_point(first, base + hi, [&](std::int32_t s) { return compare(s) <= 0; });
    return {first - base, static_cast<std::uint32_t>(last - first)};
}

void SuccessorIndex::CountBuckets(std::size_t positions) {
    // Counted in text order, which reads the text once from start to end.
    const std::string_view w = *text_;
    bucketStart_.assign(kBuckets + 1, 0);
    for (std::size_t s = 0; s < positions; ++s) ++bucketStart_[BucketKey(w, s) + 1];
    for (std::size_t k = 0; k < kBuckets; ++k) bucketStart_[k + 1] += bucketStart_[k];
}

SuccessorRange SuccessorIndex::Find(std::string_view context) const {
    // Generated text comes back to the same short contexts over and over: remember the recent
    // ones. Deeper contexts seldom come back, and remembering them only crowds the cache.
    const std::size_t d = context.size();
    if (d < 1 || d > kRememberedLength) return Search(context);
    const std::uint64_t head = BigEndianPrefix(context.data(), d);
    const std::uint64_t hash = (head ^ d) * 0x9E3779B97F4A7C15ULL;
    if (remembered_.empty()) remembered_.resize(std::size_t{1} << kRememberedBits);
    Remembered& slot = remembered_[hash >> (64 - kRememberedBits)];
    if (slot.length == d && slot.head == head) return {slot.first, slot.T};
    const SuccessorRange range = Search(context);
    slot = {head, static_cast<std::uint32_t>(range.First), range.T, static_cast<std::uint32_t>(d)};
    return range;
}

SuccessorRange SuccessorIndex::Search(std::string_view context) const {
    if (depth_ >= 0) return SearchOneDepth(context);
    const std::string_view w = *text_;
    const std::size_t n = w.size();
    const std::size_t d = context.size();
    if (d == 0) return {0, static_cast<std::uint32_t>(n)};
    if (d >= n) return {};

    const auto c0 = static_cast<unsigned char>(context[0]);
    std::size_t lo;
    std::size_t hi;
    if (d == 1) {
        lo = bucketStart_[c0 * 257u];
        hi = bucketStart_[c0 * 257u + 257u];
    } else {
        const std::size_t key = c0 * 257u + static_cast<unsigned char>(context[1]) + 1u;
        lo = bucketStart_[key];
        hi = bucketStart_[key + 1];
    }
    if (d > 2 && lo < hi) {
        // Every suffix in the bucket is at least two bytes long and matches the first two. The
        // next eight bytes are compared as one big-endian number, the rest byte by byte.
        const std::string_view tail = context.substr(2);
        const std::size_t packed = std::min<std::size_t>(tail.size(), 8);
        const std::uint64_t wanted = BigEndianPrefix(tail.data(), packed);
        const auto compare = [&](std::int32_t start) {
            const char* at = w.data() + start + 2;
            const std::size_t available = n - static_cast<std::size_t>(start) - 2;
            if (available < tail.size()) {
                const int c = std::memcmp(at, tail.data(), std::min(available, tail.size()));
                return c != 0 ? c : -1;
            }
            const std::uint64_t key = PrefixAt(w, static_cast<std::size_t>(start) + 2, packed);
            if (key != wanted) return key < wanted ? -1 : 1;
            return packed == tail.size() ? 0
                                         : std::memcmp(at + 8, tail.data() + 8, tail.size() - 8);
        };
        const auto* base = suffixes_.data();
        const auto* first = std::partition_point(base + lo, base + hi,
                                                 [&](std::int32_t s) { return compare(s) < 0; });
        // Most ranges are far shorter than their bucket: gallop to the end of this one.
        const auto notAfter = [&](std::int32_t s) { return compare(s) <= 0; };
        const auto* end = base + hi;
        const auto* from = first;
        const auto* probe = first;
        for (std::size_t stride = 1; probe < end && notAfter(*probe); stride <<= 1) {
            from = probe + 1;
            probe = stride < static_cast<std::size_t>(end - first) ? first + stride : end;
        }
        const auto* last = std::partition_point(from, probe, notAfter);
        lo = static_cast<std::size_t>(first - base);
        hi = static_cast<std::size_t>(last - base);
    }
    // The occurrence that ends the text is the shortest suffix of the range, so it sorts first.
    if (lo < hi && static_cast<std::size_t>(suffixes_[lo]) == n - d) ++lo;
    return {static_cast<std::int64_t>(lo), static_cast<std::uint32_t>(hi - lo)};
}

std::int64_t SuccessorIndex::EndOfSuccessorRun(const SuccessorRange& range, std::int64_t depth,
                                               std::int64_t from) const {
    const std::string_view w = *text_;
    const auto* base = suffixes_.data();
    const auto next = [&](std::int32_t s) { return static_cast<unsigned char>(w[s + depth]); };
    const unsigned char code = next(base[from]);
    const auto* end = std::partition_point(base + from, base + range.First + range.T,
                                           [&](std::int32_t s) { return next(s) <= code; });
    return end - base;
}

}  // namespace ciarlotto
