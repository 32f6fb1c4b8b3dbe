// Fuzz target: the input becomes the settings and the working text of a run, made once through
// the model the program chooses and once through each of the model's layouts, each asked for on
// the fuzzer's small texts with its index laid out as a large text's is, so that a fault of any
// layout shows in a few bytes. Each run must refuse exactly when there is no seed, and otherwise
// give the same whole run as the word-for-word scan from the same random sequence; the counts of
// a context must agree through the suffix array and the run's model.
//
// Input: byte 0 the options (bits 0-2), whether the models have room for a few nodes only (bit
// 3), whether an index sorts its buckets ahead (bit 4) and whether a whole graph keeps grams of
// 9-16 characters as a hash and a place in the text (bit 5), byte 1 the depth, bytes 2-3 the count,
// bytes 4-7 the random seed, the rest the loaded text.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/ciarlotto.h"
#include "engine/model/successor_model.h"
#include "engine/run/buffer_host.h"
#include "engine/run/model_cache.h"
#include "testing/model_plans.h"
#include "testing/reference_model.h"
#include "testing/suffix_array_model.h"

namespace {

using ciarlotto::ModelLayout;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The program's choice, then every layout asked for.
const std::optional<ModelLayout> kLayouts[] = {
    std::nullopt,
    ModelLayout::kAllNodes,
    ModelLayout::kIndexAndNodes,
    ModelLayout::kIndexAndMarks,
    ModelLayout::kWholeGraph,
};

// The plan asked for, or none for the program's own.
std::optional<ciarlotto::ModelPlan> PlanFor(std::optional<ModelLayout> layout, std::size_t size,
                                            int depth, bool fewNodes, bool sortAhead,
                                            bool referencedKeys) {
    if (!layout) return std::nullopt;
    ciarlotto::ModelPlan plan = testing_support::AskedPlan(
        *layout, size, depth, {.FewNodes = fewNodes, .SortAhead = sortAhead});
    if (referencedKeys) plan.PackedKeys = false;
    return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    ciarlotto::BufferHost settings;
    settings.Options = {(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const bool fewNodes = (data[0] & 8) != 0;
    const bool sortAhead = (data[0] & 16) != 0;
    const bool referencedKeys = (data[0] & 32) != 0;
    // Mostly shallow depths, where contexts repeat; now and then any depth at all.
    const int depth = data[1] >= 224 ? data[1] : data[1] % 12;
    const int count = (data[2] | (data[3] << 8)) % 400;
    const std::uint64_t seed = std::uint64_t{data[4]} | (std::uint64_t{data[5]} << 8) |
                               (std::uint64_t{data[6]} << 16) | (std::uint64_t{data[7]} << 24);
    settings.DepthText = std::to_string(depth);
    settings.CountText = std::to_string(count);
    const auto loaded =
        ciarlotto::MakeLoadedText(std::string(reinterpret_cast<const char*>(data) + 8, size - 8));
    const auto working = ciarlotto::PrepareText(loaded, settings.Options);
    const bool hasSeed = ciarlotto::HasSeed(*working, depth);
    std::optional<reference::RunOutcome> slow;
    std::optional<reference::SuffixArrayModel> array;

    for (const auto& layout : kLayouts) {
        ciarlotto::BufferHost host = settings;
        ciarlotto::ModelCache cache;
        const auto plan =
            PlanFor(layout, working->size(), depth, fewNodes, sortAhead, referencedKeys);
        const auto run = ciarlotto::RunGeneration(
            loaded, host, {.Cache = &cache, .RandomSeed = seed, .Plan = plan});
        Check(run.Refused == !hasSeed && host.Refusal.empty() == hasSeed);
        if (!hasSeed) return 0;

        if (!slow) slow = reference::Run(*working, depth, count, host.Options.FoldCase, seed);
        Check(run.OutText == slow->OutText);
        Check(host.Shown == slow->Shown);
        Check(run.ProgressCount == slow->ProgressCount);
        Check(static_cast<std::int64_t>(run.OutText.size()) == run.ProgressCount);

        // The contexts of the output, through the run's model (a fresh one if the run needed
        // none) and the suffix array.
        std::shared_ptr<ciarlotto::SuccessorModel> model =
            cache.KeptModel(loaded, host.Options, depth);
        if (!model) {
            model = plan ? ciarlotto::BuildModel(working, depth, *plan)
                         : ciarlotto::BuildModel(working, depth, std::int64_t{count});
        }
        Check(!plan || model->Layout() == plan->Layout);
        if (!array) array.emplace(working);
        const std::size_t checks = 8;
        const auto d = static_cast<std::size_t>(depth);
        for (std::size_t at = 0; at + d <= run.OutText.size();
             at += 1 + run.OutText.size() / checks) {
            const std::string_view context = std::string_view(run.OutText).substr(at, d);
            const auto expected = reference::CountSuccessors(*working, depth, context);
            const auto counts = ciarlotto::CountSuccessors(*model, context);
            Check(counts.T == expected.T && counts.Counter == expected.Counter);
            Check(array->Counts(context).Counter == expected.Counter);
        }
    }
    return 0;
}
