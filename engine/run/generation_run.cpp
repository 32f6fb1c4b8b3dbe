#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/ciarlotto.h"
#include "engine/model/all_nodes_model.h"
#include "engine/model/index_model.h"
#include "engine/model/plan_tuning.h"
#include "engine/model/successor_model.h"
#include "engine/model/whole_graph_model.h"
#include "engine/run/model_cache.h"
#include "engine/run/run_settings.h"
#include "engine/support/random_source.h"

namespace ciarlotto {

namespace {

// Work on a text of this size or more goes to the host, to be done while the window answers;
// below it, it takes less than a frame. As large as the smallest text a whole graph is built for.
constexpr std::size_t kWorkOffThread = std::size_t{1} << 19;

// How much of the end of a working text is searched for a seed on the calling thread: almost
// every text has a space there.
constexpr std::size_t kSeedSearchedAtOnce = std::size_t{1} << 16;

// How far OutText grows before a run that does not keep it drops all but its last d characters:
// one move of d bytes every 64 KB.
constexpr std::size_t kOutTextKept = std::size_t{1} << 16;

// The plan of a run's model where it needs no estimate of the text's grams but the one kept, if
// any; else none, for the plan to be made with the build.
std::optional<ModelPlan> QuickPlan(std::size_t size, int depth, std::int64_t count,
                                   const std::optional<GramEstimate>& kept) {
    struct EstimateNeeded {};
    try {
        return PlanModel(size, depth, count, [&]() -> GramEstimate {
            if (!kept) throw EstimateNeeded();
            return *kept;
        });
    } catch (const EstimateNeeded&) {
        return std::nullopt;
    }
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The buttons as they are between runs, also when a run ends early or fails.
void RestoreButtons(RunHost& host) {
    host.SetStopEnabled(false);
    host.SetLoadEnabled(true);
    host.SetStopRequested(true);
    host.SetStartEnabled(true);
}

// Does `work` on the calling thread when `small`, else through the host while it processes
// events, under the busy pointer. Whether Stop cut it short (or came once it was done).
bool Stopped(RunHost& host, bool small, const LongWork& work) {
    if (small) {
        const CancelFlag never{false};
        WorkShare share;
        work(never, share);
        return false;
    }
    struct Busy {
        RunHost& host;
        explicit Busy(RunHost& on) : host(on) { host.ShowBusy(true); }
        ~Busy() { host.ShowBusy(false); }
    } busy(host);
    try {
        host.WorkWhileProcessingEvents(work);
    } catch (const Cancelled&) {
        return true;
    }
    return host.StopRequested();
}

struct Run {
    const LoadedText& loaded;
    RunHost& host;
    const RunConfig& config;
    ModelCache& cache;
    PreparationOptions options;
    GenerationRun& run;

    enum class Prepared { Ready, NoSeed, Stopped };

    // The working text, kept or prepared, and whether it has a seed.
    Prepared Prepare() {
        const bool small = loaded.InTesto->size() < kWorkOffThread;
        SharedBytes working = cache.KeptWorking(loaded, options);
        bool seed = false;
        const bool copied = options.StripBrackets || options.LettersOnly || options.FoldCase;
        if (!working && copied) {
            cache.Clear();
            const bool stopped = Stopped(host, small, [&](const CancelFlag& cancel, WorkShare&) {
                SharedBytes text = PrepareText(loaded, options, &cancel);
                seed = HasSeed(*text, run.d, &cancel);
                working = std::move(text);
            });
            // After a Stop nothing is kept, even what was done before Stop could cut it short.
            if (stopped) return Prepared::Stopped;
            cache.KeepWorking(loaded, options, working);
        } else {
            if (!working) {
                working = PrepareText(loaded, options);  // the loaded text itself
                cache.KeepWorking(loaded, options, working);
            }
            const std::string_view w = *working;
            const std::size_t tail = std::min(w.size(), kSeedSearchedAtOnce);
            seed = HasSeed(w.substr(w.size() - tail), run.d);
            if (!seed && tail < w.size() &&
                Stopped(host, small, [&](const CancelFlag& cancel, WorkShare&) {
                    seed = HasSeed(w, run.d, &cancel);
                })) {
                return Prepared::Stopped;
            }
        }
        if (!seed) return Prepared::NoSeed;
        run.W = working;
        run.N = static_cast<std::int64_t>(working->size());
        return Prepared::Ready;
    }

    // The output cleared and the seed shown; only its first character may be shown
    // as a capital.
    void PlaceSeed(RandomSource& random) {
        const std::string_view w = *run.W;
        const int d = run.d;
        host.ClearOutput();
        run.OutText.clear();
        run.OutText.reserve(
            static_cast<std::size_t>(std::min<std::int64_t>(run.TargetCount, 1 << 20)));
        run.ProgressCount = d;
        host.ShowProgress(run.ProgressCount);
        run.SeedStart = ChooseSeedStart(w, d, random);
        for (int j = 0; j < d; ++j) {
            const auto ch =
                static_cast<unsigned char>(w[static_cast<std::size_t>(run.SeedStart - 1 + j)]);
            run.OutText.push_back(static_cast<char>(ch));
            const bool first = j == 0 && config.ShowCapital;
            host.AppendOutput(first ? ShownFirstCharacter(ch, options.FoldCase) : ch);
        }
    }

    // The model of the working text, kept or built to its plan; null when Stop cut the build
    // short. A plan that needs an estimate of the text's grams not kept yet is made with the
    // build, off the window's thread on a large text; the model it replaces is freed there too.
    std::shared_ptr<SuccessorModel> Model() {
        const auto started = std::chrono::steady_clock::now();
        std::optional<GramEstimate> estimate = cache.KeptEstimate(run.d);
        std::optional<ModelPlan> plan =
            config.Plan ? config.Plan : QuickPlan(run.W->size(), run.d, run.TargetCount, estimate);
        if (plan) {
            if (auto kept = cache.KeptModel(loaded, options, run.d, *plan)) return kept;
        }
        std::shared_ptr<SuccessorModel> model = cache.TakeModel();
        const bool stopped = Stopped(
            host, run.W->size() < kWorkOffThread, [&](const CancelFlag& cancel, WorkShare& share) {
                if (!plan) {
                    plan = PlanModel(run.W->size(), run.d, run.TargetCount, [&] {
                        estimate = EstimateTextGrams(*run.W, static_cast<std::size_t>(run.d) + 1,
                                                     tuning::kGramSample, &cancel);
                        return *estimate;
                    });
                }
                if (model && model->Depth() == run.d && Serves(model->Plan(), *plan)) return;
                model.reset();
                model = BuildModel(run.W, run.d, *plan, &cancel, &share);
            });
        if (estimate) cache.KeepEstimate(run.d, *estimate);
        if (stopped) return nullptr;
        cache.KeepModel(model);
        run.BuildMs = MillisecondsSince(started);
        return model;
    }

    // One character a step. The context is always the last d characters produced, also
    // after a restart has made the output longer than the step number.
    // Through the layout's own type, so that its draw is called directly, and inlined where its
    // header has it.
    template <typename Model>
    void Steps(Model& model, RandomSource& random) {
        const std::string_view w = *run.W;
        const int d = run.d;
        ModelCursor cursor;
        for (run.p = d + 1; run.p <= run.TargetCount; ++run.p) {
            const std::string_view context =
                std::string_view(run.OutText)
                    .substr(run.OutText.size() - static_cast<std::size_t>(d));
            const int drawn = model.Draw(context, cursor, random);
            unsigned char successor;
            if (drawn == kDeadEnd) {
                const Restart restart = RestartFromSeed(w, d, random);
                for (const char ch : restart.Seed) {
                    run.OutText.push_back(ch);
                    host.AppendOutput(static_cast<unsigned char>(ch));
                    host.ShowProgress(++run.ProgressCount);
                }
                successor = restart.Successor;
                cursor = {};
                ++run.Restarts;
            } else {
                successor = static_cast<unsigned char>(drawn);
            }
            run.OutText.push_back(static_cast<char>(successor));
            host.AppendOutput(successor);
            host.ShowProgress(++run.ProgressCount);
            ++run.Steps;
            if (!config.KeepOutText &&
                run.OutText.size() >= kOutTextKept + static_cast<std::size_t>(d)) {
                run.OutText.erase(0, run.OutText.size() - static_cast<std::size_t>(d));
            }
            host.ProcessEvents();
            if (host.StopRequested()) break;
        }
    }

    // The steps through the layout the model was built in, chosen once for the run.
    void Walk(SuccessorModel& model, RandomSource& random) {
        switch (model.Layout()) {
            case ModelLayout::kAllNodes:
                return Steps(static_cast<AllNodesModel&>(model), random);
            case ModelLayout::kIndexAndNodes:
                return Steps(static_cast<IndexAndNodesModel&>(model), random);
            case ModelLayout::kIndexAndMarks:
                return Steps(static_cast<IndexAndMarksModel&>(model), random);
            case ModelLayout::kWholeGraph:
                return Steps(static_cast<WholeGraphModel&>(model), random);
        }
        Steps(model, random);
    }

    // From the working text to the last character.
    void Go() {
        switch (Prepare()) {
            case Prepared::Stopped:
                return;
            case Prepared::NoSeed:
                run.Refused = true;
                return;
            case Prepared::Ready:
                break;
        }
        host.ShowWorkingLength(run.N);
        run.RandomSeed = config.RandomSeed.value_or(RandomSource::ClockSeed());
        RandomSource random(run.RandomSeed);
        PlaceSeed(random);
        if (run.TargetCount <= run.d) return;
        const std::shared_ptr<SuccessorModel> model = Model();
        if (!model) return;
        run.Layout = LayoutName(model->Layout());
        run.ModelBytes = model->Bytes();
        const auto walking = std::chrono::steady_clock::now();
        Walk(*model, random);
        run.WalkMs = MillisecondsSince(walking);
    }
};

}  // namespace

unsigned char ShownFirstCharacter(unsigned char ch, bool foldCase) {
    return (!foldCase && ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 32) : ch;
}

GenerationRun RunGeneration(const LoadedText& loaded, RunHost& host, const RunConfig& config) {
    GenerationRun run;
    // Settings that are quick to check are refused before anything is shown, so that a refused
    // run leaves the window as it was.
    const auto depth = ParseDepth(host.ReadDepthText());
    if (!depth) {
        host.ReportRefusal(BadDepthMessage());
        run.Refused = true;
        return run;
    }
    const std::string countText = host.ReadCountText();
    const auto target = ParseCount(countText);
    if (!target) {
        host.ReportRefusal(BadCountMessage(countText));
        run.Refused = true;
        return run;
    }
    run.d = *depth;
    run.TargetCount = *target;
    ModelCache ownCache;
    Run steps{loaded, host, config, config.Cache ? *config.Cache : ownCache, host.ReadOptions(),
              run};

    // The buttons as they are during a run.
    host.SetLoadEnabled(false);
    host.SetStartEnabled(false);
    host.SetStopEnabled(true);
    host.SetStopRequested(false);
    try {
        steps.Go();
    } catch (...) {
        RestoreButtons(host);
        throw;
    }
    // A text without a seed is found only once the buttons are set, and is refused with the
    // window as it was before Start.
    RestoreButtons(host);
    if (run.Refused) host.ReportRefusal(NoSeedMessage(run.d));
    return run;
}

}  // namespace ciarlotto
