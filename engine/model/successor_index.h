#pragma once

// The index of the successor model: the positions of a text bucketed by a hash of the context at
// each, each bucket sorted on its first search, so that the occurrences of a context lie side by
// side in successor order.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/model/text_position.h"
#include "engine/support/cancellation.h"
#include "engine/support/huge_pages.h"
#include "engine/support/work_share.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

/// The occurrences of one context that have a following character: `T` consecutive entries of
/// the index from `First`, sorted by that following character.
struct SuccessorRange {
    Position First = 0;
    std::uint32_t T = 0;
    std::int32_t Successor = -1;        // the character after every one of them, if only one
    Position Occurrence = kNoPosition;  // where one of them is in the text
};

/// How an index lays out its buckets; the defaults are the program's, chosen from the text's
/// size, and the others let a test lay out a small text as a large one is.
struct IndexOptions {
    /// Sorting a bucket marks the positions of its contexts that have one successor.
    bool Marked = false;
    /// Buckets split into sub-buckets whatever the text's size (at depths above 0), not only on
    /// a text of over 4 million positions.
    bool Split = false;
    /// Buckets of at least this many positions are huge: placed by successor when built if they
    /// hold one context, else sorted when built.
    std::uint32_t HugeBucket = std::uint32_t{1} << 16;
    /// Raised as the build goes, from what it holds to the whole, when given.
    WorkShare* Share = nullptr;
};

/// The positions of one working text that have a successor at one depth, bucketed by a hash of
/// the context that starts at each, each bucket sorted by context and successor on the first
/// query that lands in it (a huge one of several contexts when built): ready in two passes over
/// the text, shared out among the cores. If asked, sorting a bucket also marks the positions of
/// its contexts that have one successor only, so that a walk which knows where its context
/// occurs can take that successor without a search. 4N bytes (a text of over 4 million
/// positions: 4.33N, for the table that splits its buckets), N/8 more for the marks, and a
/// table of at most 256 KB; the text is shared. Find may not be called from two threads at once,
/// but the index may sort its buckets ahead of the queries on threads of its own.
class SuccessorIndex {
  public:
    /// The index of `text` (at most 2^31 - 1 bytes) for contexts of `depth` characters. O(N), a
    /// large text shared out among up to 8 threads; throws Cancelled soon after `cancel` is set.
    SuccessorIndex(SharedBytes text, int depth, const CancelFlag* cancel = nullptr,
                   const IndexOptions& options = {});

    /// The working text the index was built on.
    std::string_view Text() const { return *text_; }

    /// The occurrences of `context` (of the index's depth) that have a following character. A
    /// hash and O(d log m) comparisons within its bucket of m (16 on average, and every
    /// occurrence of the context), two when the bucket holds that context alone; on a large text
    /// one comparison when the context is alone in its sub-bucket (most often), else O(d log m)
    /// within a sub-bucket of 16 on average. A bucket's first query sorts it, O(m) for each 8
    /// characters of its contexts, and so Find changes the index.
    SuccessorRange Find(std::string_view context);

    /// Whether the context at `position` (0-based, at most N - d) is known to have one successor
    /// only, the character after it there: true once Find has looked into its bucket, if it has,
    /// in a marked index. One bit read.
    bool HasOneSuccessor(Position position) const {
        // Set by whichever thread sorted the bucket, perhaps one that sorts ahead.
        const std::uint64_t word =
            std::atomic_ref(const_cast<std::uint64_t&>(oneSuccessor_[position / 64]))
                .load(std::memory_order_acquire);
        return (word >> (position % 64) & 1) != 0;
    }

    /// Sorts every bucket no query has sorted yet on `threads` threads of its own, while queries
    /// go on: a query that meets a bucket being sorted waits for it, one that meets a bucket not
    /// yet reached sorts it itself, as without. For a run that will meet most buckets anyway:
    /// the same work, spread over the cores and done ahead. The threads end when every bucket is
    /// sorted, or, within one bucket's sort, when the index is destroyed. At most once.
    void SortAhead(int threads);

    /// The character that follows the R-th occurrence of a range (1 <= R <= T): the same code a
    /// cumulative walk over the successor counts in ascending code order reaches at R. O(1), and
    /// no read at all when the range carries its one successor.
    unsigned char SuccessorAt(const SuccessorRange& range, std::uint32_t R) const {
        if (range.Successor >= 0) return static_cast<unsigned char>(range.Successor);
        return static_cast<unsigned char>((*text_)[suffixes_[range.First + R - 1] + depth_]);
    }

    /// The end of the sub-range of `range` whose following character equals that of entry `from`.
    /// O(log T).
    Position EndOfSuccessorRun(const SuccessorRange& range, Position from) const;

    /// Where in the text the occurrence at entry `entry` of a range is. O(1).
    Position PositionAt(Position entry) const { return suffixes_[entry]; }

    /// Bytes taken, the text aside. O(1).
    std::size_t Bytes() const;

  private:
    struct Build;
    void CountBuckets(Build& build);
    void PlaceHugeBuckets(Build& build);
    void Scatter(Build& build);
    void Split(Build& build);

    void SortBucketOnce(std::size_t bucket);
    // Sorts and marks `bucket` if no other thread has taken it; whether it did.
    bool SortIfFree(std::size_t bucket, std::vector<Position>& scratch);
    void SortBucket(std::size_t bucket, std::vector<Position>& scratch);
    // Sets the bits of oneSuccessor_ for a sorted bucket.
    void MarkOneSuccessor(std::size_t bucket);
    void MarkOneSuccessorRuns(std::span<const Position> sorted);
    void MarkAll(std::span<const Position> positions);
    SuccessorRange RangeOf(std::size_t begin, std::size_t end) const;
    std::size_t HashBucket(std::uint64_t hash) const;

    SharedBytes text_;
    std::size_t depth_ = 0;
    int hashBits_ = 0;
    // A bucket is sorted the first time Find looks into it.
    std::vector<Position, LargeArrayAllocator<Position>> suffixes_;
    // Each bucket's state: kUnsorted, kSorting (by the thread that took it) or kSorted.
    enum : std::uint8_t { kUnsorted, kSorting, kSorted };
    std::unique_ptr<std::atomic<std::uint8_t>[]> bucketState_;
    // In a marked index, a bit for each position with a successor and one for the first without:
    // its context has one successor only, and its bucket is sorted.
    std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>> oneSuccessor_;
    // Huge buckets of one context, placed in successor order when built.
    std::uint32_t hugeBucket_;
    std::vector<bool> bySuccessor_;
    std::vector<Position> scratch_;
    std::vector<std::uint32_t> bucketStart_;  // one more entry than there are buckets

    // On a large text: for each bucket, where each of its subBuckets_ sub-buckets starts (and
    // where the last ends), written when the bucket is sorted, so that memory is taken only for
    // the buckets a run meets. A sub-bucket that holds one context only, first met at `first`,
    // says so: the search then reads no position, and when the context has one successor, it
    // says so too, and the search reads nothing more than the text there.
    struct SubBucket {
        // A position or entry below 2^31, and a flag in the bit above.
        static constexpr std::uint32_t kFlag = std::uint32_t{1} << 31;
        std::uint32_t startAndOneContext;
        std::uint32_t firstAndOneSuccessor;

        static SubBucket Of(Position start) { return {start, 0}; }
        static SubBucket OneContext(Position start, Position first, bool oneSuccessor) {
            return {start | kFlag, first | (oneSuccessor ? kFlag : 0)};
        }
        Position Start() const { return startAndOneContext & ~kFlag; }
        bool HoldsOneContext() const { return (startAndOneContext & kFlag) != 0; }
        Position First() const { return firstAndOneSuccessor & ~kFlag; }
        bool HasOneSuccessor() const { return (firstAndOneSuccessor & kFlag) != 0; }
    };
    std::size_t subBuckets_ = 0;  // 0: buckets are not split
    bool split_ = false;          // split whatever the text's size
    // Not on huge pages, which would take 2 MB for each bucket met.
    std::unique_ptr<SubBucket[]> subTable_;

    // The threads that sort ahead, stopped and joined first when the index is destroyed.
    std::atomic<std::size_t> nextAhead_{0};
    std::vector<std::jthread> sortingAhead_;
};

}  // namespace ciarlotto
