#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/model/successor_counts.h"
#include "engine/run/random_source.h"
#include "engine/support/cancellation.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

class SuccessorIndex;

/// What a draw gives when the context has no successor (`T` is 0).
inline constexpr int kDeadEnd = -1;

/// Where a walk through a model stands between two draws: what the last draw learnt about the
/// context it leads to. Start a walk, and start it again after a jump to another context, from
/// a fresh one.
struct ModelCursor {
    std::uint32_t node = 0xFFFFFFFF;      // the node of the next context, when linked already
    std::uint32_t ahead = 0xFFFFFFFF;     // else that of the first context of several successors
                                          // that it leads to through contexts of one, if linked
    std::uint32_t linkSlot = 0xFFFFFFFF;  // else the link to fill in, if any
    std::int32_t position = -1;     // where the next context occurs in the text (0-based), if known
    bool pastOneSuccessor = false;  // contexts of one successor met since linkSlot's edge
};

/// Where the successors of one context are in a model, and how many there are.
struct ContextPlace {
    std::uint32_t T = 0;
    std::uint32_t node = 0xFFFFFFFF;  // the context's node, if it has one; else
    std::int64_t first = 0;           // the first of T entries of the index,
    std::int32_t successor = -1;      // the character after every one of them, if only one,
    std::int32_t occurrence = -1;     // and where one of them is in the text
};

class ContextGraph;
struct GramCount;

/// The successor model of one working text for one depth: for any context of that depth, how
/// often each character follows it, held as a graph of contexts over an index of the text. A
/// node holds a context's successors and cumulative counts, and for each successor a link to the
/// node of the context it leads to and a place in the text where it follows, so that a walk from
/// node to node reads nothing else. Nodes are made from the index when a walk first meets their
/// context, and on a large text at depths up to 4, where contexts are few, for all contexts at
/// once from the counts of every (d+1)-gram, and no index is kept. Deeper, where most contexts a
/// walk meets have one successor, only those of several get nodes: the walk knows where in the
/// text its context occurs, and where the index has found it to have one successor, takes the
/// character after it there, reading nothing but the text; a link then leads past such
/// contexts to the next node. Not for two threads at once.
class SuccessorModel {
  public:
    /// The model of `text` (at most 2^31 - 1 bytes) for `depth`. O(N), shared out among up to 8
    /// threads on a large text; throws Cancelled soon after `cancel` is set. The index takes 4.125N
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

    /// The place of `context`: O(1) for a context with a node, after a probe of the table of
    /// nodes; else O(d log m) for a search in a bucket of m in the index and, the first time a
    /// context of several successors is met, O(k log T) for making its node of k successors.
    ContextPlace Locate(std::string_view context);

    /// The code a cumulative walk over the successor counts in ascending code order reaches at R
    /// (1 <= R <= place.T). O(k) for a node of up to 16 successors, O(log k) above; O(1) for a
    /// place in the index.
    unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R) const;

    /// One step of a walk: R = floor(T * r) + 1 for the T of `context` and the code that
    /// SuccessorAt gives for R, or kDeadEnd when T is 0; one draw either way. `context` is the
    /// one the last draw from `cursor` led to, unless the cursor is fresh; the cursor moves on to
    /// the context the code leads to. O(1) when the cursor knows the context's node, or where it
    /// occurs and that it has one successor (most steps on a deep context); else as Locate.
    int Draw(std::string_view context, ModelCursor& cursor, RandomSource& random);

    /// The successor counts at a place. O(k log T) for k different successors.
    SuccessorCounts Counts(const ContextPlace& place) const;

    /// Bytes taken, the text aside. O(1).
    std::size_t Bytes() const;

  private:
    ContextPlace PlaceOf(std::uint32_t node) const;
    std::uint32_t MakeNode(std::string_view context, const ContextPlace& place);
    int DrawFromNode(std::uint32_t node, std::uint32_t R, ModelCursor& cursor) const;
    int DrawFromText(std::int64_t at, ModelCursor& cursor) const;
    // Draw where the cursor knows neither the node nor the one successor: through the link
    // ahead, or a search. Apart, so that the steps that need neither stay short.
    [[gnu::noinline]] int DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                        RandomSource& random, bool followed);
    void BuildAllNodes(std::vector<GramCount>& grams);

    SharedBytes text_;
    int depth_;
    // Contexts of one successor get no node; the walk takes their successor from the text.
    bool oneSuccessorFromText_ = false;
    std::unique_ptr<SuccessorIndex> index_;  // null when every context has its node
    std::unique_ptr<ContextGraph> graph_;    // null when no context gets a node
};

}  // namespace ciarlotto
