#pragma once

// The generation engine: text preparation, the successor model and the generation run.
// Texts are bytes 0..255 compared exactly; positions in comments count from 1.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/model_plan.h"
#include "engine/model/successor_counts.h"
#include "engine/support/cancellation.h"
#include "engine/support/work_share.h"
#include "engine/text/loaded_text.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

class ModelCache;
class RandomSource;
class SuccessorModel;
struct ModelCursor;

// ---------------------------------------------------------------------------------------------
// Successor model

/// Whether `w` has a seed for depth `d`: a space at one of positions 1 .. N-d-1. O(N) at worst,
/// searched from the end; throws Cancelled soon after `cancel` is set.
bool HasSeed(std::string_view w, int d, const CancelFlag* cancel = nullptr);

/// A start k (2 <= k <= N-d) just after a space, distributed as the redraw-until-a-space-is-met
/// rule gives, but with at most two draws: the first draw is used as that rule would use it; when
/// it would be redrawn, the second is drawn directly among the positions the rule accepts.
/// Requires HasSeed(w, d). O(N) byte scan at worst (memchr).
std::int64_t ChooseSeedStart(std::string_view w, int d, RandomSource& random);

/// The successor counts of a d-character context, every occurrence with a following character
/// counted once. As SuccessorModel::Locate and Counts.
SuccessorCounts CountSuccessors(SuccessorModel& model, std::string_view context);

/// The draw of one step: R = floor(T * r) + 1 for the T of `context` (the last d characters
/// produced), and the smallest code whose running sum of successor counts reaches R, or kDeadEnd
/// when T is 0. Always consumes one draw. `cursor` carries what one draw learns about the next
/// context; a fresh one after a jump. As SuccessorModel::Draw.
int PickSuccessor(SuccessorModel& model, std::string_view context, ModelCursor& cursor,
                  RandomSource& random);

/// A fresh seed after a dead end: d characters from ChooseSeedStart and the one that follows.
struct Restart {
    std::int64_t Start = 0;
    std::string_view Seed;
    unsigned char Successor = 0;
};

/// RestartFromSeed: no counting or drawing for the successor. Requires HasSeed(w, d). As
/// ChooseSeedStart.
Restart RestartFromSeed(std::string_view w, int d, RandomSource& random);

// ---------------------------------------------------------------------------------------------
// Generation run

/// The output's first character as the window shows it: a small letter "a" to "z" as its capital,
/// unless case is folded. O(1).
unsigned char ShownFirstCharacter(unsigned char ch, bool foldCase);

/// Work a run hands its host: it gives up soon after `cancel` is set, and raises `share` as it
/// goes where it can tell how far it has come.
using LongWork = std::function<void(const CancelFlag& cancel, WorkShare& share)>;

/// What a run needs from the window that hosts it.
class RunHost {
  public:
    virtual ~RunHost() = default;

    virtual PreparationOptions ReadOptions() = 0;
    virtual std::string ReadDepthText() = 0;  // `Livello`
    virtual std::string ReadCountText() = 0;  // `OutCar`

    virtual void ShowWorkingLength(std::int64_t length) = 0;  // `TextAtt`
    virtual void ClearOutput() = 0;                           // `Destinazione`
    virtual void AppendOutput(unsigned char ch) = 0;          // `Destinazione`
    virtual void ShowProgress(std::int64_t count) = 0;        // `OutCarDone`

    virtual void SetLoadEnabled(bool on) = 0;
    virtual void SetStartEnabled(bool on) = 0;
    virtual void SetStopEnabled(bool on) = 0;  // `Arresto`

    /// Processes every pending window event and returns.
    virtual void ProcessEvents() = 0;
    /// Shows the busy pointer over the window while the run waits for long work, or clears it.
    virtual void ShowBusy(bool on) = 0;
    /// Does work(cancel, share) while the window goes on answering, and returns once it has
    /// returned, with what it threw (Cancelled included) thrown here. A Stop meanwhile sets
    /// `cancel`, and the work gives up within a small part of a frame. A host without events
    /// does it plainly on the calling thread; a window on a worker, waiting in its event loop,
    /// and may show the share done.
    virtual void WorkWhileProcessingEvents(const LongWork& work) = 0;

    virtual bool StopRequested() = 0;
    virtual void SetStopRequested(bool on) = 0;

    /// A run refused, with the window as it was before Start, and a one-line reason in Italian.
    virtual void ReportRefusal(const std::string& message) = 0;
};

/// How a run is set up beyond what it reads through its host.
struct RunConfig {
    /// Keeps working texts and their indexes between runs; a fresh one per run when null.
    ModelCache* Cache = nullptr;
    /// Fixes the random sequence; seeded from the clock when empty.
    std::optional<std::uint64_t> RandomSeed;
    /// Whether GenerationRun::OutText keeps the whole output; otherwise it keeps only its last
    /// characters, enough for the contexts, so that a host that writes the output away as it
    /// comes runs in the model's memory whatever the count.
    bool KeepOutText = true;
    /// The plan of the run's model, in place of the one the program makes for the text, depth and
    /// count: for trying any layout on any text.
    std::optional<ModelPlan> Plan = std::nullopt;
    /// Whether the output's first character is shown as a capital where it is a small letter
    /// "a" to "z" and case is not folded, as the window shows it; otherwise as the text has it.
    bool ShowCapital = true;
};

/// The state of one run, given back when it ends.
struct GenerationRun {
    bool Refused = false;
    SharedBytes W;  // WorkingText
    std::int64_t N = 0;
    int d = 0;
    std::string OutText;
    std::int64_t p = 0;
    std::int64_t TargetCount = 0;
    std::int64_t ProgressCount = 0;
    std::int64_t SeedStart = 0;
    std::int64_t Steps = 0;
    std::int64_t Restarts = 0;
    /// The seed of the run's random draws: the same seed, text and settings give the same run.
    std::uint64_t RandomSeed = 0;
    /// The layout of the model the steps drew from (empty where no step was taken), the bytes it
    /// takes, and the milliseconds its plan and build took (0 for a kept one) and the steps.
    std::string Layout;
    std::size_t ModelBytes = 0;
    double BuildMs = 0;
    double WalkMs = 0;
};

/// A whole run on `loaded` through `host`: the depth and count are checked first (a refused run
/// then calls only ReportRefusal), then buttons, preparation (a text without a seed is refused
/// with the buttons set back), seed and one character a step with events processed and Stop
/// checked after each. Preparing a large text and building its model go to the host's
/// WorkWhileProcessingEvents; a Stop then ends the run with the seed alone. The buttons are set
/// back also when the run throws. O(N) for a new model, then O(1) a step along the links of its
/// graph, O(d log m) for a search in its index.
GenerationRun RunGeneration(const LoadedText& loaded, RunHost& host, const RunConfig& config = {});

}  // namespace ciarlotto
