#include "engine/model/model_plan.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "engine/model/plan_tuning.h"

namespace ciarlotto {

namespace {

using namespace tuning;

// The positions of a text of `size` bytes that have a successor at depth `d`.
std::size_t PositionsOf(std::size_t size, int d) {
    const auto depth = static_cast<std::size_t>(d);
    return size > depth ? size - depth : 0;
}

// A cold step on a text of `size` bytes, in nanoseconds.
double ColdStepNs(std::size_t size) {
    return std::max(kColdStepLeastNs, kColdStepNsPerMB * static_cast<double>(size) / (1 << 20));
}

double WholeBuildFactor(int depth) {
    return depth <= 4 ? kWholeBuildShallowFactor : depth <= 7 ? 1.0 : kWholeBuildDeepFactor;
}

// Whether `count` cold steps take longer than a whole graph's build on `size` bytes at `depth`.
bool WholeGraphPays(std::size_t size, int depth, std::int64_t count) {
    if (size < kWholeGraphLeastText) return false;
    const auto bytes = static_cast<double>(size);
    const double threads = std::clamp(static_cast<double>(size >> 16), 1.0, kPlanThreads);
    const double first = static_cast<double>(std::min(size, kWholeBuildFirstBytes));
    const double build =
        kWholeBuildLeastNs + WholeBuildFactor(depth) * (kWholeBuildNsPerByte * bytes / threads +
                                                        kWholeBuildFirstNsPerByte * first);
    return static_cast<double>(count) * ColdStepNs(size) > build;
}

// Whether a run of `count` characters is worth sorting every bucket of the index ahead of its
// walk: where the walk would spend longer sorting the buckets it meets, one by one.
bool SortsAhead(std::size_t size, std::int64_t count) {
    if (size < kSortAheadLeastText) return false;
    const double ahead = kSortAheadNsPerByte * static_cast<double>(size) / kSortAheadThreads;
    return static_cast<double>(count) * ColdStepNs(size) > ahead;
}

int StretchesFor(std::size_t positions) {
    return static_cast<int>(
        std::clamp<std::size_t>(positions / kPositionsPerStretch, 1, std::size_t{kMostStretches}));
}

// The most a whole graph's tables may take on `size` bytes, for a run whose length repays the
// build or for any run.
std::size_t WholeGraphBudget(std::size_t size, bool forLongRun) {
    const std::size_t perByte =
        forLongRun ? kWholeGraphBytesPerTextByte : kWholeGraphBytesPerTextByteForAnyRun;
    return std::clamp(perByte * size, kWholeGraphLeastBudget, kWholeGraphMostBudget);
}

// The most distinct grams all nodes at once takes.
std::size_t SparsestGrams(std::size_t positions) {
    return std::max(kLeastGrams, positions / kPositionsPerGram);
}

// The estimate, asked for once, kept for the rest of the plan.
class Grams {
  public:
    explicit Grams(const GramEstimator& estimator) : estimator_(estimator) {}
    // Whether the text surely holds more than `most` distinct grams, as far as an estimate tells;
    // a text of no more positions than that never does, and is not estimated.
    bool SurelyMore(std::size_t positions, std::size_t most) {
        if (positions <= most) return false;
        return Get().Grams > most + most / kGramEstimateMarginShare;
    }
    const GramEstimate& Get() {
        if (!estimate_) estimate_ = estimator_();
        return *estimate_;
    }
    bool Known() const { return estimate_.has_value(); }

  private:
    const GramEstimator& estimator_;
    std::optional<GramEstimate> estimate_;
};

ModelPlan IndexPlan(std::size_t size, int depth, std::int64_t count) {
    return {
        .Layout = depth > kNodesForAll ? ModelLayout::kIndexAndMarks : ModelLayout::kIndexAndNodes,
        .NodeBytes = std::max(kNodeBytes, size / kTextBytesPerNodeByte),
        .SortAhead = SortsAhead(size, count)};
}

// All nodes at once where the grams are few enough, else the index.
ModelPlan AllNodesOrIndex(std::size_t size, int depth, std::int64_t count, Grams& grams) {
    const std::size_t positions = PositionsOf(size, depth);
    const std::size_t most = SparsestGrams(positions);
    if (grams.SurelyMore(positions, most)) return IndexPlan(size, depth, count);
    ModelPlan plan{
        .Layout = ModelLayout::kAllNodes, .Stretches = StretchesFor(positions), .GramLimit = most};
    if (grams.Known() && grams.Get().Extrapolated) {
        plan.Fallback = std::make_shared<const ModelPlan>(IndexPlan(size, depth, count));
    }
    return plan;
}

// The layout of a short run, or of one after a whole graph that did not fit.
ModelPlan ShortRunPlan(std::size_t size, int depth, std::int64_t count, Grams& grams) {
    if (depth <= kAllNodesDeepest && size >= kAllNodesAtOnce + static_cast<std::size_t>(depth)) {
        return AllNodesOrIndex(size, depth, count, grams);
    }
    return IndexPlan(size, depth, count);
}

}  // namespace

std::string_view LayoutName(ModelLayout layout) {
    switch (layout) {
        case ModelLayout::kAllNodes:
            return "all-nodes";
        case ModelLayout::kIndexAndNodes:
            return "index-nodes";
        case ModelLayout::kIndexAndMarks:
            return "index-marks";
        case ModelLayout::kWholeGraph:
            return "whole-graph";
    }
    return "unknown";
}

ModelPlan PlanModel(std::size_t size, int depth, std::int64_t count, const GramEstimator& grams) {
    Grams estimate(grams);
    const std::size_t positions = PositionsOf(size, depth);
    const bool shallowOnALargeText =
        depth <= kAllNodesDeepest && size >= kAllNodesAtOnce + static_cast<std::size_t>(depth);
    bool whole = false;
    if (shallowOnALargeText) {
        // All nodes at once is a whole graph already; deeper than 3 the grams are many enough
        // that counting them a shard a thread pays, up to a far larger text.
        whole = count > 0 && depth > kAllNodesBeforeWholeGraph && size < kAllNodesAgainFrom;
    } else if (count > 0 && size >= kWholeGraphForAnyRun) {
        whole = true;
    } else if (count > 0 && WholeGraphPays(size, depth, count)) {
        const auto most = static_cast<std::size_t>(kWholeGraphMostGramsPerPosition *
                                                   static_cast<double>(positions));
        whole = depth <= kNodesForAll || !estimate.SurelyMore(positions, most);
    }
    if (whole) {
        const std::size_t budget = WholeGraphBudget(size, WholeGraphPays(size, depth, count));
        const std::size_t most = budget / kWholeGraphLeastBytesPerGram;
        if (!estimate.SurelyMore(positions, most)) {
            // Only grams or contexts of 9 to 16 characters have the choice.
            const bool packable = depth >= 8 && depth <= 16;
            const bool packed =
                packable &&
                !estimate.SurelyMore(positions, budget / kWholeGraphLeastBytesPerPackedGram);
            ModelPlan plan{.Layout = ModelLayout::kWholeGraph,
                           .Shards = WholeGraphShards(size),
                           .ExpectedGrams = estimate.Known() ? estimate.Get().Grams : 0,
                           .TableBytes = budget,
                           .PackedKeys = packed};
            if (estimate.Known() && estimate.Get().Extrapolated) {
                plan.Fallback =
                    std::make_shared<const ModelPlan>(ShortRunPlan(size, depth, count, estimate));
            }
            return plan;
        }
    }
    return ShortRunPlan(size, depth, count, estimate);
}

ModelPlan PlanModel(std::string_view text, int depth, std::int64_t count,
                    const CancelFlag* cancel) {
    return PlanModel(text.size(), depth, count, [&] {
        return EstimateTextGrams(text, static_cast<std::size_t>(depth) + 1, kGramSample, cancel);
    });
}

ModelPlan PlanOfLayout(ModelLayout layout, std::size_t size, int depth) {
    if (layout == ModelLayout::kWholeGraph) {
        return {.Layout = layout, .Shards = WholeGraphShards(size), .PackedKeys = true};
    }
    if (layout == ModelLayout::kAllNodes && depth <= kAllNodesDeepest) {
        return {.Layout = layout, .Stretches = StretchesFor(PositionsOf(size, depth))};
    }
    const bool marked = layout == ModelLayout::kIndexAndMarks;
    return {.Layout = marked ? layout : ModelLayout::kIndexAndNodes,
            .NodeBytes = std::max(kNodeBytes, size / kTextBytesPerNodeByte)};
}

int WholeGraphShards(std::size_t size) {
    const std::size_t wanted = std::max<std::size_t>(1, size / kPositionsPerShard);
    return static_cast<int>(
        std::min<std::size_t>(std::bit_floor(wanted), std::size_t{kWholeGraphMostShards}));
}

bool Serves(const ModelPlan& built, const ModelPlan& wanted) {
    const bool complete =
        built.Layout == ModelLayout::kWholeGraph || built.Layout == ModelLayout::kAllNodes;
    // An index built for a short run would have a long one sort its buckets on the walk's
    // thread: building it again to sort them ahead takes a small part of that.
    return complete || (built.Layout == wanted.Layout && (built.SortAhead || !wanted.SortAhead));
}

}  // namespace ciarlotto
