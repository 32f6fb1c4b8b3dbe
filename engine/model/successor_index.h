#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/support/cancellation.h"
#include "engine/support/huge_pages.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

/// The occurrences of one context that have a following character: `T` consecutive entries of
/// the index from `First`, sorted by that following character.
struct SuccessorRange {
    std::int64_t First = 0;
    std::uint32_t T = 0;
    std::int32_t Successor = -1;   // the character after every one of them, if there is only one
    std::int32_t Occurrence = -1;  // where one of them is in the text
};

/// The positions of one working text that have a successor at one depth, bucketed by a hash of
/// the context that starts at each, each bucket sorted by context and successor on the first
/// query that lands in it (a huge one of several contexts when built): ready in two passes over
/// the text, shared out among the cores. If asked, sorting a bucket also marks the positions of
/// its contexts that have one successor only, so that a walk which knows where its context
/// occurs can take that successor without a search. 4N bytes (a text of over 4 million
/// positions: 4.33N, for the table that splits its buckets), N/8 more for the marks, and a
/// table of at most 256 KB; the text is shared. Find may not be called from two threads at once.
class SuccessorIndex {
  public:
    /// The index of `text` (at most 2^31 - 1 bytes) for contexts of `depth` characters, marking
    /// contexts of one successor when `marked`. O(N), a large text shared out among up to 8
    /// threads; throws Cancelled soon after `cancel` is set.
    SuccessorIndex(SharedBytes text, int depth, const CancelFlag* cancel = nullptr,
                   bool marked = false);

    /// The working text the index was built on.
    std::string_view Text() const { return *text_; }

    /// The occurrences of `context` (of the index's depth) that have a following character. A
    /// hash and O(d log m) comparisons within its bucket of m (16 on average, and every
    /// occurrence of the context), two when the bucket holds that context alone; on a large text
    /// one comparison when the context is alone in its sub-bucket (most often), else O(d log m)
    /// within a sub-bucket of 16 on average. A bucket's first query sorts it, O(m) for each 8
    /// characters of its contexts.
    SuccessorRange Find(std::string_view context) const;

    /// Whether the context at `position` (0-based, at most N - d) is known to have one successor
    /// only, the character after it there: true once Find has looked into its bucket, if it has,
    /// in a marked index. One bit read.
    bool HasOneSuccessor(std::int64_t position) const {
        const auto at = static_cast<std::size_t>(position);
        return (oneSuccessor_[at / 64] >> (at % 64) & 1) != 0;
    }

    /// The character that follows the R-th occurrence of a range (1 <= R <= T): the same code a
    /// cumulative walk over the successor counts in ascending code order reaches at R. O(1), and
    /// no read at all when the range carries its one successor.
    unsigned char SuccessorAt(const SuccessorRange& range, std::uint32_t R) const {
        if (range.Successor >= 0) return static_cast<unsigned char>(range.Successor);
        const auto start = suffixes_[static_cast<std::size_t>(range.First + R - 1)];
        return static_cast<unsigned char>((*text_)[static_cast<std::size_t>(start + depth_)]);
    }

    /// The end of the sub-range of `range` whose following character equals that of entry `from`.
    /// O(log T).
    std::int64_t EndOfSuccessorRun(const SuccessorRange& range, std::int64_t from) const;

    /// Where in the text the occurrence at entry `entry` of a range is. O(1).
    std::int32_t PositionAt(std::int64_t entry) const {
        return suffixes_[static_cast<std::size_t>(entry)];
    }

    /// Bytes taken, the text aside.
    std::size_t Bytes() const;

  private:
    struct Build;
    void CountBuckets(Build& build);
    void PlaceHugeBuckets(Build& build);
    void Scatter(Build& build);
    void Split(Build& build);

    void SortBucketOnce(std::size_t bucket) const;
    void SortBucket(std::size_t bucket, std::vector<std::int32_t>& scratch) const;
    // Sets the bits of oneSuccessor_ for a sorted bucket; not for two threads at once, since
    // neighbouring positions of the text share a word.
    void MarkOneSuccessor(std::size_t bucket) const;
    void MarkOneSuccessorRuns(std::span<const std::int32_t> sorted) const;
    void MarkAll(std::span<const std::int32_t> positions) const;
    SuccessorRange RangeOf(std::size_t begin, std::size_t end) const;
    std::size_t HashBucket(std::uint64_t hash) const;

    SharedBytes text_;
    int depth_ = 0;
    int hashBits_ = 0;
    // A bucket is sorted the first time Find looks into it.
    mutable std::vector<std::int32_t, LargeArrayAllocator<std::int32_t>> suffixes_;
    mutable std::vector<bool> bucketSorted_;
    // In a marked index, a bit for each position with a successor and one for the first without:
    // its context has one successor only, and its bucket is sorted.
    mutable std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>> oneSuccessor_;
    // Buckets of at least kHugeBucket positions and one context, placed in successor order when
    // built.
    static constexpr std::uint32_t kHugeBucket = std::uint32_t{1} << 16;
    std::vector<bool> bySuccessor_;
    mutable std::vector<std::int32_t> scratch_;
    std::vector<std::uint32_t> bucketStart_;  // one more entry than there are buckets
    // On a large text: for each bucket, where each of its subBuckets_ sub-buckets starts (and
    // where the last ends), written when the bucket is sorted, so that memory is taken only for
    // the buckets a run meets. A start with kOneContext set begins a sub-bucket that holds one
    // context only, first met at `first`: the search then reads no position, and when the
    // context has one successor (kOneSuccessor set in `first`), nothing more than the text there.
    static constexpr std::uint32_t kOneContext = std::uint32_t{1} << 31;
    static constexpr std::uint32_t kOneSuccessor = std::uint32_t{1} << 31;
    struct SubBucket {
        std::uint32_t start;
        std::uint32_t first;
    };
    std::size_t subBuckets_ = 0;  // 0: buckets are not split
    // Not on huge pages, which would take 2 MB for each bucket met.
    std::unique_ptr<SubBucket[]> subTable_;
};

}  // namespace ciarlotto
