/*
 * Carries out one generation run, from reading the settings to the last character. The settings
 * are checked first, and that check also leaves the prepared text in the run, for the model to be
 * built from unless the cache still has one. A seed from the text opens the output; each step then
 * draws a successor for the last d characters and appends it to OutText and to the host alike.
 */
#include <algorithm>

#include "engine/ciarlotto.h"
#include "engine/model_cache.h"
#include "engine/run_settings.h"

namespace ciarlotto {

namespace {

// Subtracting 32 makes an ASCII letter a capital, 'a' (97) becoming 'A' (65). Only the display
// gets it: OutText keeps the original, since contexts are taken from there.
unsigned char DisplayedSeedStart(unsigned char ch, bool foldCase) {
    return (!foldCase && ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 32) : ch;
}

// Refuses before anything is shown, so that a refused run leaves the window as it was.
bool CheckSettings(const LoadedText& loaded, RunHost& host, ModelCache& cache, GenerationRun& run,
                   PreparationOptions& options) {
    const auto depth = ParseDepth(host.ReadDepthText());
    if (!depth) {
        host.ReportRefusal(BadDepthMessage());
        return false;
    }
    const auto target = ParseCount(host.ReadCountText());
    if (!target) {
        host.ReportRefusal(BadCountMessage());
        return false;
    }
    options = host.ReadOptions();
    run.W = cache.KeptWorking(loaded, options);
    if (!run.W) {
        run.W = PrepareText(loaded, options);
        cache.KeepWorking(loaded, options, run.W);
    }
    if (!HasSeed(*run.W, *depth)) {
        host.ReportRefusal(NoSeedMessage(*depth));
        return false;
    }
    run.N = static_cast<std::int64_t>(run.W->size());
    run.d = *depth;
    run.TargetCount = *target;
    return true;
}

}  // namespace

GenerationRun RunGeneration(const LoadedText& loaded, RunHost& host, const RunConfig& config) {
    GenerationRun run;
    ModelCache ownCache;
    ModelCache& cache = config.Cache ? *config.Cache : ownCache;
    PreparationOptions options;
    if (!CheckSettings(loaded, host, cache, run, options)) {
        run.Refused = true;
        return run;
    }

    // 1-3: buttons, preparation (already checked above), working length.
    host.SetLoadEnabled(false);
    host.SetStartEnabled(false);
    host.SetStopEnabled(true);
    // Cleared before the loop, because the end of a run leaves the request set and the next run
    // would break off after one step.
    host.SetStopRequested(false);
    host.ShowWorkingLength(run.N);
    std::shared_ptr<SuccessorModel> model = cache.KeptModel(loaded, options, run.d);
    if (!model) {
        cache.DropModel();
        model = std::make_shared<SuccessorModel>(run.W, run.d);
        cache.KeepModel(model);
    }
    const std::string_view w = model->Text();
    const int d = run.d;

    // 4-7
    RandomSource random =
        config.RandomSeed ? RandomSource(*config.RandomSeed) : RandomSource::FromClock();
    host.ClearOutput();
    run.OutText.clear();
    run.OutText.reserve(static_cast<std::size_t>(std::min<std::int64_t>(run.TargetCount, 1 << 20)));
    run.ProgressCount = d;
    host.ShowProgress(run.ProgressCount);

    // 8: the seed; only its first character may be shown as a capital.
    run.SeedStart = ChooseSeedStart(w, d, random);
    // SeedStart counts from 1: with SeedStart 5 and d 3, the seed is w[4] to w[6].
    for (int j = 0; j < d; ++j) {
        const auto ch =
            static_cast<unsigned char>(w[static_cast<std::size_t>(run.SeedStart - 1 + j)]);
        run.OutText.push_back(static_cast<char>(ch));
        host.AppendOutput(j == 0 ? DisplayedSeedStart(ch, options.FoldCase) : ch);
    }

    // 9: one character a step. The context is always the last d characters produced, also after
    // a restart has made the output longer than the step number.
    ModelCursor cursor;
    // With d 3 and TargetCount 10, p runs from 4 to 10: seven draws after three seed characters. A
    // target of d or less gives the seed alone.
    for (run.p = d + 1; run.p <= run.TargetCount; ++run.p) {
        // Taken afresh at each step, since push_back may move the characters and leave an older
        // view dangling.
        const std::string_view context =
            std::string_view(run.OutText).substr(run.OutText.size() - static_cast<std::size_t>(d));
        const int drawn = PickSuccessor(*model, context, cursor, random);
        unsigned char successor;
        if (drawn == kDeadEnd) {
            const Restart restart = RestartFromSeed(w, d, random);
            for (const char ch : restart.Seed) {
                run.OutText.push_back(ch);
                host.AppendOutput(static_cast<unsigned char>(ch));
                host.ShowProgress(++run.ProgressCount);
            }
            successor = restart.Successor;
            // After a restart the context no longer follows from the last draw, so the cursor
            // starts anew.
            cursor = {};
            ++run.Restarts;
        } else {
            successor = static_cast<unsigned char>(drawn);
        }
        run.OutText.push_back(static_cast<char>(successor));
        host.AppendOutput(successor);
        host.ShowProgress(++run.ProgressCount);
        ++run.Steps;
        host.ProcessEvents();
        // Tested after the events are processed, so that a stop they bring takes effect at this
        // step, its character already shown.
        if (host.StopRequested()) break;
    }

    // 10
    host.SetStopEnabled(false);
    host.SetLoadEnabled(true);
    host.SetStopRequested(true);
    host.SetStartEnabled(true);
    return run;
}

}  // namespace ciarlotto
