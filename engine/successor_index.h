#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ciarlotto {

/// Immutable shared bytes: loaded and working texts are passed by pointer, never copied.
using SharedBytes = std::shared_ptr<const std::string>;

/// The occurrences of one context that have a following character: `T` consecutive entries of the
/// suffix array from `First`, sorted by that following character.
struct SuccessorRange {
    std::int64_t First = 0;
    std::uint32_t T = 0;
};

/// The positions of one working text sorted by the characters that start there, answering "what
/// follows this context". Either a whole suffix array, which serves every depth, or the positions
/// that have a successor at one depth, bucketed by their first two characters in one pass and
/// each bucket sorted on the first query that lands in it. 4N bytes plus a 257 KB table of
/// buckets; the text is shared. Not for use from two threads at once.
class SuccessorIndex {
  public:
    /// The suffix array of `text` (at most 2^31 - 1 bytes), serving every depth. O(N log N).
    explicit SuccessorIndex(SharedBytes text);

    /// The index for `depth` alone. O(N) here; a bucket's first query sorts it, O(m log m).
    SuccessorIndex(SharedBytes text, int depth);

    /// Whether the one-depth index is the better choice for `depth` on a text of `size` bytes:
    /// quick to build, but a new one is needed for every depth, and on a large text deep contexts
    /// make its buckets slow to sort.
    static bool PrefersOneDepth(std::size_t size, int depth);

    /// Whether Find may be asked for contexts of `depth` characters.
    bool Serves(int depth) const { return depth_ < 0 || depth_ == depth; }

    /// The working text the index was built on.
    std::string_view Text() const { return *text_; }

    /// The occurrences of `context` that have a following character; an occurrence that ends the
    /// text is left out. O(d log N) byte comparisons within the context's two-byte bucket, O(1)
    /// for one of the last few thousand contexts of 3 to 8 characters asked for.
    SuccessorRange Find(std::string_view context) const;

    /// The character that follows the R-th occurrence of a range (1 <= R <= T): the same code a
    /// cumulative walk over the successor counts in ascending code order reaches at R. O(1).
    unsigned char SuccessorAt(const SuccessorRange& range, std::int64_t depth,
                              std::uint32_t R) const {
        const auto start = suffixes_[static_cast<std::size_t>(range.First + R - 1)];
        return static_cast<unsigned char>((*text_)[static_cast<std::size_t>(start + depth)]);
    }

    /// The end of the sub-range of `range` whose following character equals that of entry `from`.
    /// O(log T).
    std::int64_t EndOfSuccessorRun(const SuccessorRange& range, std::int64_t depth,
                                   std::int64_t from) const;

  private:
    static constexpr std::size_t kBuckets = 256 * 257;
    static std::size_t BucketKey(std::string_view text, std::size_t start);
    // Bucket starts for the positions 0 .. positions - 1 of the text.
    void CountBuckets(std::size_t positions);

    void SortBucketOnce(std::size_t key) const;
    SuccessorRange Search(std::string_view context) const;

    // Recent answers of Find, by a hash of the context: 16,384 slots of 24 bytes.
    static constexpr int kRememberedBits = 14;
    static constexpr std::size_t kRememberedLength = 8;
    struct Remembered {
        std::uint64_t head = 0;  // the context, big-endian
        std::uint32_t first = 0;
        std::uint32_t T = 0;
        std::uint32_t length = 0;  // 0: empty slot
    };
    mutable std::vector<Remembered> remembered_;  // allocated on first use

    SharedBytes text_;
    int depth_ = -1;  // -1: a whole suffix array
    // One-depth index: a bucket is sorted the first time Find looks into it.
    mutable std::vector<std::int32_t> suffixes_;
    mutable std::vector<bool> bucketSorted_;
    std::vector<std::uint32_t> bucketStart_;  // kBuckets + 1 entries
};

}  // namespace ciarlotto
