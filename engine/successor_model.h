#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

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
struct ModelCursor {
    std::uint32_t node = 0xFFFFFFFF;  // the node of the next context, when linked already
    std::size_t linkSlot = static_cast<std::size_t>(-1);  // else the link to fill in, if any
};

/// Where the successors of one context are in a model, and how many there are.
struct ContextPlace {
    std::uint32_t T = 0;
    std::uint32_t node = 0xFFFFFFFF;  // the context's node, if it has one; else
    std::int64_t first = 0;           // the first of T entries of the index
    std::int32_t successor = -1;      // and the character after every one of them, if only one
};

class ContextGraph;
struct GramCount;

/// The successor model of one working text for one depth: for any context of that depth, how
/// often each character follows it, held as a graph of contexts over an index of the text. A
/// node holds a context's successors and cumulative counts, and a link for each successor to the
/// node of the context it leads to, so that a walk from node to node reads nothing else. Nodes
/// are made from the index when a walk meets their context (at depths 5 to 7, when it meets it a
/// second time; above, none, and each draw searches the index); on a large text at depths up to
/// 4, where contexts are few, all at once from the counts of every (d+1)-gram, and no index is
/// kept. Not for two threads at once.
class SuccessorModel {
  public:
    /// The model of `text` (at most 2^31 - 1 bytes) for `depth`. O(N), shared out among up to 8
    /// threads on a large text; throws Cancelled soon after `cancel` is set. The index takes 4N
    /// bytes and a little more (none where all nodes are made at once), the nodes made as walks
    /// go at most `nodeBytes`; the text is shared.
    SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel = nullptr,
                   std::size_t nodeBytes = kDefaultNodeBytes);

    /// For nodeBytes: at most max(32 MB, N / 8) for the nodes made as walks go.
    static constexpr std::size_t kDefaultNodeBytes = 0;
    ~SuccessorModel();
    SuccessorModel(const SuccessorModel&) = delete;
    SuccessorModel& operator=(const SuccessorModel&) = delete;

    /// The working text the model was built on, and its depth.
    std::string_view Text() const { return *text_; }
    int Depth() const { return depth_; }

    /// The place of `context`, which has the model's depth and, when `cursor` is not fresh, is
    /// the one the last draw from it led to. O(1) when the draw followed a link, else a probe of
    /// the table of nodes and, the first time or two a context is met, O(d log m) for a search
    /// in a bucket of m in the index and O(k log T) for making a node of k successors.
    ContextPlace Locate(std::string_view context, ModelCursor& cursor);

    /// The code a cumulative walk over the successor counts in ascending code order reaches at R
    /// (1 <= R <= place.T); `cursor` moves on to the context it leads to. O(k) for a node of up to
    /// 16 successors, O(log k) above; O(1) for a place in the index.
    unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R, ModelCursor& cursor);

    /// The successor counts at a place. O(k log T) for k different successors.
    SuccessorCounts Counts(const ContextPlace& place) const;

    /// Bytes taken, the text aside. O(1).
    std::size_t Bytes() const;

  private:
    ContextPlace PlaceOf(std::uint32_t node) const;
    ContextPlace Find(std::string_view context);
    void BuildAllNodes(std::vector<GramCount>& grams);

    SharedBytes text_;
    int depth_;
    bool nodeOnSecondMeeting_ = false;
    std::unique_ptr<SuccessorIndex> index_;  // null when every context has its node
    std::unique_ptr<ContextGraph> graph_;    // null when no context gets a node
};

}  // namespace ciarlotto
