#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/cancellation.h"
#include "engine/shared_bytes.h"

namespace ciarlotto {

class SuccessorIndex;

/// What follows one context: a counter for each code and their total `T`.
struct SuccessorCounts {
    std::array<std::uint32_t, 256> Counter{};
    std::uint32_t T = 0;
};

/// What a draw gives when the context has no successor (`T` is 0).
inline constexpr int kDeadEnd = -1;

/// Where a walk through a model stands between two draws: what the last draw learnt about the
/// context it leads to. Start a walk, and start it again after a jump to another context, from
/// a fresh one.
struct ModelCursor {};

/// Where the successors of one context are in a model, and how many there are.
struct ContextPlace {
    std::uint32_t T = 0;
    std::int64_t first = 0;       // the first of T entries of the index
    std::int32_t successor = -1;  // the character after every one of them, when known to be one
};

/// The successor model of one working text for one depth: for any context of that depth, how
/// often each character follows it. Built once per working text and depth; a draw costs a
/// search in an index whose buckets are sorted on their first use. Not for two threads at once.
class SuccessorModel {
  public:
    /// The model of `text` (at most 2^31 - 1 bytes) for `depth`. O(N), shared out among up to 8
    /// threads on a large text; throws Cancelled soon after `cancel` is set. 4N bytes and a
    /// little more; the text is shared.
    SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel = nullptr);
    ~SuccessorModel();
    SuccessorModel(const SuccessorModel&) = delete;
    SuccessorModel& operator=(const SuccessorModel&) = delete;

    /// The working text the model was built on, and its depth.
    std::string_view Text() const;
    int Depth() const { return depth_; }

    /// The place of `context`, which has the model's depth and, when `cursor` is not fresh, is
    /// the one the last draw from it led to. O(d log m) for a search in a bucket of m.
    ContextPlace Locate(std::string_view context, ModelCursor& cursor);

    /// The code a cumulative walk over the successor counts in ascending code order reaches at R
    /// (1 <= R <= place.T); `cursor` moves on to the context it leads to. O(1).
    unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R, ModelCursor& cursor);

    /// The successor counts at a place. O(k log T) for k different successors.
    SuccessorCounts Counts(const ContextPlace& place) const;

  private:
    int depth_;
    std::unique_ptr<SuccessorIndex> index_;
};

}  // namespace ciarlotto
