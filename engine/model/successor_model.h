#pragma once

// The successor model of one working text for one depth: one small interface that every layout
// of it answers (find a context, draw from it, follow to the next), the cursor a walk carries
// from draw to draw, and the build of a model to its plan.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/model/model_plan.h"
#include "engine/model/successor_counts.h"
#include "engine/model/text_position.h"
#include "engine/support/cancellation.h"
#include "engine/support/random_source.h"
#include "engine/support/work_share.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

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

/// For any context of one depth, how often each character follows it in one working text, and
/// the draws of a walk from context to context. Each layout is a type of its own behind this
/// interface, chosen once, by the plan, when the model is built. Not for two threads at once.
class SuccessorModel {
  public:
    virtual ~SuccessorModel() = default;
    SuccessorModel(const SuccessorModel&) = delete;
    SuccessorModel& operator=(const SuccessorModel&) = delete;

    /// The working text the model was built on, its depth, and the plan it was built to (the
    /// fallback's, where the plan's first layout passed a limit). O(1).
    std::string_view Text() const { return *text_; }
    int Depth() const { return depth_; }
    const ModelPlan& Plan() const { return plan_; }
    ModelLayout Layout() const { return plan_.Layout; }

    /// The place of `context`: O(1) for a context with a node, after a probe of a table; else
    /// O(d log m) for a search in a bucket of m in the index and, the first time a context of
    /// several successors is met, O(k log T) for making its node of k successors.
    virtual ContextPlace Locate(std::string_view context) = 0;

    /// The code a cumulative walk over the successor counts in ascending code order reaches at R
    /// (1 <= R <= place.T). O(k) for a node of a few successors, O(log k) above; O(1) for a place
    /// in the index.
    virtual unsigned char SuccessorAt(const ContextPlace& place, std::uint32_t R) const = 0;

    /// One step of a walk: R = floor(T * r) + 1 for the T of `context` and the code that
    /// SuccessorAt gives for R, or kDeadEnd when T is 0; one draw either way. `context` is the
    /// one the last draw from `cursor` led to, unless the cursor is fresh; the cursor moves on to
    /// the context the code leads to. O(1) when the cursor knows the context's node, or where it
    /// occurs and that it has one successor (most steps on a deep context); else as Locate.
    virtual int Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) = 0;

    /// The successor counts at a place. O(k log T) for k different successors.
    virtual SuccessorCounts Counts(const ContextPlace& place) const = 0;

    /// Bytes taken, the text aside. O(1).
    virtual std::size_t Bytes() const = 0;

  protected:
    SuccessorModel(SharedBytes text, int depth, ModelPlan plan)
        : text_(std::move(text)), depth_(depth), plan_(std::move(plan)) {}

    SharedBytes text_;
    int depth_;
    ModelPlan plan_;
};

/// The model of `text` (at most 2^31 - 1 bytes) for `depth`, built to `plan`: O(N), shared out
/// among the cores where the layout builds in parallel, and the memory the plan allows it, the
/// same whatever the cores; where the plan's layout passes a limit the plan set, its fallback is
/// built instead. Throws Cancelled soon after `cancel` is set, and std::bad_alloc only when the
/// machine has no more memory. Raises `share`, when given, as it goes.
std::unique_ptr<SuccessorModel> BuildModel(SharedBytes text, int depth, const ModelPlan& plan,
                                           const CancelFlag* cancel = nullptr,
                                           WorkShare* share = nullptr);

/// The model of `text` for `depth` as the program builds it for a run of `count` characters (0:
/// a few): PlanModel, then BuildModel.
std::unique_ptr<SuccessorModel> BuildModel(SharedBytes text, int depth, std::int64_t count,
                                           const CancelFlag* cancel = nullptr,
                                           WorkShare* share = nullptr);

}  // namespace ciarlotto
