#pragma once

// The successor model of one working text for one depth, in one of four layouts chosen from
// the text's size, the depth and the count of characters the run asks for, and the cursor a walk
// through it carries from draw to draw.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/model/successor_counts.h"
#include "engine/model/text_position.h"
#include "engine/run/random_source.h"
#include "engine/support/cancellation.h"
#include "engine/support/work_share.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

class ContextGraph;
struct GramCount;
class SuccessorIndex;
class WholeGraph;

/// What a draw gives when the context has no successor (`T` is 0).
inline constexpr int kDeadEnd = -1;

/// Not a node, nor a link, in a cursor or a place.
inline constexpr std::uint32_t kNoModelNode = 0xFFFFFFFF;

/// Where a walk through a model stands between two draws: what the last draw learnt about the
/// context it leads to. Start a walk, and start it again after a jump to another context, from
/// a fresh one.
struct ModelCursor {
    std::uint32_t node = kNoModelNode;      // the node of the next context, when linked already
    std::uint32_t ahead = kNoModelNode;     // else that of the first context of several successors
                                            // that it leads to through contexts of one, if linked
    std::uint32_t linkSlot = kNoModelNode;  // else the link to fill in, if any
    Position position = kNoPosition;        // where the next context occurs in the text, if known
    bool pastOneSuccessor = false;          // contexts of one successor met since linkSlot's edge
};

/// Where the successors of one context are in a model, and how many there are.
struct ContextPlace {
    std::uint32_t T = 0;
    std::uint32_t node = kNoModelNode;  // the context's node, if it has one; else
    Position first = 0;                 // the first of T entries of the index,
    std::int32_t successor = -1;        // the character after every one of them, if only one,
    Position occurrence = kNoPosition;  // and where one of them is in the text
};

/// How a model holds the contexts of its text.
enum class ModelLayout {
    /// The nodes of all contexts made at once from the counts of every (d+1)-gram, and no index:
    /// on a large text at depths up to 3 (and 4 for a run of no known length or on 256 MB or
    /// more), where contexts are few beside its length and this takes less than the index and
    /// its first searches.
    kAllNodes,
    /// An index of the text, and a node for each context made from it when a walk first meets
    /// the context.
    kIndexAndNodes,
    /// An index that marks the contexts of one successor, nodes only for contexts of several,
    /// and links that lead past contexts of one to the next node: deeper than 4, where most
    /// contexts a walk meets have one successor, taken from the text where the walk knows the
    /// context occurs.
    kIndexAndMarks,
    /// A node for every context with a successor, all made before the first draw with one thread
    /// a core (WholeGraph): for a run long enough that its cold steps in the other layouts, each
    /// first meeting searched and its node made on one thread, would take longer than the build.
    /// Also at depth 4 on a text of 4-256 MB, and from 64 MB for any run. Its tables built within a
    /// budget of the text's size (at least 64 MB); a text of too many distinct grams for it, as
    /// an estimate from a sample tells before the build or the build finds, gets the layout the
    /// other three would choose.
    kWholeGraph,
};

/// The layout of a model of a text of `size` bytes for `depth`, for a run of `count` characters
/// (0: a few). O(1).
ModelLayout ChooseLayout(std::size_t size, int depth, std::int64_t count = 0);

/// How to build a model beyond its text and depth. The defaults are the program's; the rest lets
/// a test build any layout, and lay out a small text's index as a large text's is.
struct ModelOptions {
    /// In place of ChooseLayout's. kAllNodes is taken up to depth 4 (kMaxGramDepth), however many
    /// grams there are, and kIndexAndNodes deeper; chosen, it gives way to kIndexAndNodes also
    /// where the grams are too many to pay off.
    std::optional<ModelLayout> Layout = std::nullopt;
    /// The index's buckets split, and its buckets of 16 positions or more taken as huge (see
    /// IndexOptions), as on a text of millions of positions.
    bool IndexAsLarge = false;
    /// At most this for the nodes made as walks go; 0: max(32 MB, N / 8).
    std::size_t NodeBytes = 0;
    /// The characters the run will draw, for ChooseLayout.
    std::int64_t Count = 0;
    /// Raised as the build goes, when given.
    WorkShare* Share = nullptr;
    /// Whether an index sorts all its buckets ahead of the walk, on threads of its own; chosen
    /// from Count when empty (see SortsAhead).
    std::optional<bool> SortAhead = std::nullopt;
};

/// Whether a run of `count` characters is worth sorting every bucket of an index ahead of its
/// walk, on a text of `size` bytes: where it would meet most of them anyway. O(1).
bool SortsAhead(std::size_t size, std::int64_t count);

/// The successor model of one working text for one depth: for any context of that depth, how
/// often each character follows it, held as a graph of contexts over an index of the text. A
/// node holds a context's successors and cumulative counts, and for each successor a link to the
/// node of the context it leads to and a place in the text where it follows, so that a walk from
/// node to node reads nothing else. How nodes are made, and which contexts get one, is the
/// model's layout (ModelLayout). Not for two threads at once.
class SuccessorModel {
  public:
    /// The model of `text` (at most 2^31 - 1 bytes) for `depth`. O(N), shared out among up to 8
    /// threads on a large text (kWholeGraph: one a core); throws Cancelled soon after `cancel` is
    /// set. The index takes 4.125N bytes and a little more (none for kAllNodes nor kWholeGraph),
    /// the nodes made as walks go at most options.NodeBytes; a whole graph about 2N at most, unless
    /// asked for; the text is shared.
    SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel = nullptr,
                   const ModelOptions& options = {});
    ~SuccessorModel();
    SuccessorModel(const SuccessorModel&) = delete;
    SuccessorModel& operator=(const SuccessorModel&) = delete;

    /// The working text the model was built on, its depth and its layout. O(1).
    std::string_view Text() const { return *text_; }
    int Depth() const { return depth_; }
    ModelLayout Layout() const { return layout_; }
    /// The layout chosen or asked for, which a whole graph over budget gave way from. O(1).
    ModelLayout Chosen() const { return chosen_; }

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
    bool Marked() const { return layout_ == ModelLayout::kIndexAndMarks; }
    ContextPlace PlaceOf(std::uint32_t node) const;
    std::uint32_t MakeNode(std::string_view context, const ContextPlace& place);
    int DrawFromNode(std::uint32_t node, std::uint32_t R, ModelCursor& cursor) const;
    int DrawFromText(Position at, ModelCursor& cursor) const;
    // Draw where the cursor knows neither the node nor the one successor: through the link
    // ahead, or a search. Apart, so that the steps that need neither stay short.
    [[gnu::noinline]] int DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                        RandomSource& random, bool followed);
    void BuildAllNodes(std::vector<GramCount>& grams);

    SharedBytes text_;
    int depth_;
    ModelLayout chosen_;
    ModelLayout layout_;
    std::unique_ptr<WholeGraph> whole_;      // for kWholeGraph only, which needs nothing else
    std::unique_ptr<SuccessorIndex> index_;  // null for kAllNodes
    std::unique_ptr<ContextGraph> graph_;    // in the other layouts, if only for the dead end
};

}  // namespace ciarlotto
