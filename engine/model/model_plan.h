#pragma once

// The plan of a model: which layout holds the contexts of a working text for one depth and what
// each of its tables may take, decided before anything is built from the text's size, the depth,
// the run's length and, where the choice turns on it, an estimate of the text's distinct grams.
// Nothing of the machine goes into it, so the same input is laid out alike and takes the same
// memory on one core or sixteen; the cores only carry it out faster.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/model/gram_estimate.h"
#include "engine/support/cancellation.h"

namespace ciarlotto {

/// How a model holds the contexts of its text.
enum class ModelLayout {
    /// The nodes of all contexts made at once from the counts of every (d+1)-gram, and no index:
    /// on a large text at shallow depths, where contexts are few beside its length.
    kAllNodes,
    /// An index of the text, and a node for each context made from it when a walk first meets it.
    kIndexAndNodes,
    /// An index that marks the contexts of one successor, nodes only for contexts of several, and
    /// links that lead past contexts of one to the next node: deeper, where most contexts a walk
    /// meets have one successor, taken from the text where the walk knows the context occurs.
    kIndexAndMarks,
    /// A node for every context with a successor, all made before the first draw: for a run long
    /// enough that its cold steps through the index would take longer than the build, and for any
    /// run on a large text.
    kWholeGraph,
};

/// The layout's name, as the headless program's figures give it: "all-nodes", "index-nodes",
/// "index-marks" or "whole-graph". O(1).
std::string_view LayoutName(ModelLayout layout);

/// Everything a model's build needs to know beyond its text and depth.
struct ModelPlan {
    ModelLayout Layout = ModelLayout::kIndexAndNodes;

    /// A whole graph: the shards its contexts fall in, fixed by the text's size (threads take
    /// them in turn); the distinct (d+1)-grams its tables are sized for at the start; and the
    /// most its tables may take while the grams are counted (0: no limit), held to only where
    /// there is a fallback. The limit is passed, or not, the same way every time.
    int Shards = 1;
    std::size_t ExpectedGrams = 0;
    std::size_t TableBytes = 0;
    /// Also a whole graph: whether grams of 9 to 16 characters are kept as themselves, where the
    /// limit leaves room for their larger slots, rather than as a hash and a place in the text.
    bool PackedKeys = false;

    /// All nodes at once: the stretches of the text whose grams are counted apart, fixed by its
    /// size, and the most distinct grams they may hold (0: no limit), held to only where there is
    /// a fallback.
    int Stretches = 1;
    std::size_t GramLimit = 0;

    /// The index layouts: the most the nodes made as walks go may take; whether every bucket is
    /// sorted ahead of the walk, on threads of its own; whether buckets are split and large ones
    /// placed when built, as on a text of millions of positions, whatever the text's size.
    std::size_t NodeBytes = 0;
    bool SortAhead = false;
    bool IndexAsLarge = false;

    /// What is built when a limit above is passed: the plan of the same text for a short run.
    /// Only where the limit may be passed, that is where the estimate was extrapolated.
    std::shared_ptr<const ModelPlan> Fallback = nullptr;
};

/// What a build throws where it passes a limit of its plan; all it took is freed by then, and the
/// plan's fallback is built instead.
struct LimitPassed : std::exception {
    const char* what() const noexcept override { return "the plan's limit was passed"; }
};

/// Lazily gives the estimate of the distinct (d+1)-grams of the text a plan is made for; asked at
/// most once a plan.
using GramEstimator = std::function<GramEstimate()>;

/// The plan of a model of a text of `size` bytes for `depth`, for a run of `count` characters
/// (0: a few). `grams` is asked only where the choice depends on how many grams there are. O(1)
/// beside the estimate.
ModelPlan PlanModel(std::size_t size, int depth, std::int64_t count, const GramEstimator& grams);

/// PlanModel for `text`, estimating its grams from a fixed sample where it must (a few ms a
/// million positions of it). Throws Cancelled soon after `cancel` is set.
ModelPlan PlanModel(std::string_view text, int depth, std::int64_t count,
                    const CancelFlag* cancel = nullptr);

/// A plan of `layout` for a text of `size` bytes at `depth`, without limits: any layout asked
/// for on any text, as tests do. All nodes at once holds contexts up to 4 characters, so deeper
/// it is the index with nodes. O(1).
ModelPlan PlanOfLayout(ModelLayout layout, std::size_t size, int depth);

/// The shards of a whole graph of a text of `size` bytes: a power of two, from one for a small
/// text to 64 from 4 MB. O(1).
int WholeGraphShards(std::size_t size);

/// Whether a model built to `built` serves a run planned as `wanted` as well as a new one would:
/// a graph of every context already, or the same layout, sorting its buckets ahead if the run
/// wants that. O(1).
bool Serves(const ModelPlan& built, const ModelPlan& wanted);

}  // namespace ciarlotto
