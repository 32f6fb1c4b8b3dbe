#include "engine/successor_index.h"

#include "engine/prefix_sort.h"

#include <divsufsort.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ciarlotto {

namespace {

// A polynomial hash of a context, the same whether computed at once or rolled along the text.
constexpr std::uint64_t kHashBase = 0x100000001B3ULL;

std::uint64_t ContextHash(std::string_view context) {
    std::uint64_t hash = 0;
    for (const char c : context) hash = hash * kHashBase + static_cast<unsigned char>(c);
    return hash;
}

// Calls visit(position, hash) for positions 0 .. count - 1 with the hash of the `depth`
// characters that start there, rolling it along in one pass.
template <typename Visit>
void ForEachContextHash(std::string_view w, std::size_t depth, std::size_t count, Visit visit) {
    if (count == 0) return;
    std::uint64_t hash = ContextHash(w.substr(0, depth));
    std::uint64_t leading = 1;  // kHashBase^(depth - 1), the weight of the character that leaves
    for (std::size_t j = 1; j < depth; ++j) leading *= kHashBase;
    for (std::size_t s = 0;; ++s) {
        visit(s, hash);
        if (s + 1 == count) return;
        if (depth > 0) {
            hash = (hash - static_cast<unsigned char>(w[s]) * leading) * kHashBase +
                   static_cast<unsigned char>(w[s + depth]);
        }
    }
}

std::uint64_t BigEndianWord(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return __builtin_bswap64(word);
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
    // the positions are scattered, which on a large text matters more than small buckets.
    hashBits_ = 10;
    while ((std::size_t{1} << hashBits_) < count / 16 && hashBits_ < 16) ++hashBits_;
    const std::size_t buckets = std::size_t{1} << hashBits_;
    bucketStart_.assign(buckets + 1, 0);
    ForEachContextHash(w, d, count, [&](std::size_t, std::uint64_t hash) {
        ++bucketStart_[HashBucket(hash) + 1];
    });
    for (std::size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    suffixes_.resize(count);
    std::vector<std::uint32_t> next(bucketStart_.begin(), bucketStart_.end() - 1);
    ForEachContextHash(w, d, count, [&](std::size_t s, std::uint64_t hash) {
        suffixes_[next[HashBucket(hash)]++] = static_cast<std::int32_t>(s);
    });
    bucketSorted_.assign(buckets, false);
}

void SuccessorIndex::SortBucketOnce(std::size_t bucket) const {
    if (bucketSorted_[bucket]) return;
    const std::span<std::int32_t> positions(suffixes_.data() + bucketStart_[bucket],
                                            bucketStart_[bucket + 1] - bucketStart_[bucket]);
    // By context first (a bucket may hold several that share a hash), then by successor.
    SortByPrefix(*text_, positions, 0, depth_ + 1);
    bucketSorted_[bucket] = true;
}

SuccessorRange SuccessorIndex::SearchOneDepth(std::string_view context) const {
    const std::size_t d = context.size();
    if (static_cast<int>(d) != depth_) return {};
    const std::size_t bucket = HashBucket(ContextHash(context));
    SortBucketOnce(bucket);
    const auto* base = suffixes_.data();
    const auto* lo = base + bucketStart_[bucket];
    const auto* hi = base + bucketStart_[bucket + 1];
    const char* w = text_->data();
    const auto compare = [&](std::int32_t s) { return std::memcmp(w + s, context.data(), d); };
    const auto* first =
        std::partition_point(lo, hi, [&](std::int32_t s) { return compare(s) < 0; });
    const auto* last =
        std::partition_point(first, hi, [&](std::int32_t s) { return compare(s) <= 0; });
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
        const std::uint64_t mask =
            packed == 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (8 * packed));
        const std::uint64_t wanted = BigEndianPrefix(tail.data(), packed);
        const auto compare = [&](std::int32_t start) {
            const char* at = w.data() + start + 2;
            const std::size_t available = n - static_cast<std::size_t>(start) - 2;
            if (available < tail.size()) {
                const int c = std::memcmp(at, tail.data(), std::min(available, tail.size()));
                return c != 0 ? c : -1;
            }
            const std::uint64_t key =
                (available >= 8 ? BigEndianWord(at) : BigEndianPrefix(at, packed)) & mask;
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
