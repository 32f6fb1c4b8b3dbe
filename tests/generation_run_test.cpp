/*
 * Exercises whole generation runs through a host that holds the settings, records the calls made
 * on it and can interfere while events are processed. A test fills in the host, starts a run, then
 * checks the returned result against what the host was shown and in what order. Output is compared
 * with a word-for-word reference fed the same random sequence, so a fixed seed makes both sides
 * repeatable. Later tests add a cache that outlives one run, and a large shared text whose work
 * goes on off the calling thread, to check stopping, failing and reuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <thread>

#include "engine/ciarlotto.h"
#include "engine/run/model_cache.h"
#include "engine/run/run_settings.h"
#include "engine/support/workers.h"
#include "testing/corpus.h"
#include "testing/reference_model.h"
#include "testing/word_text.h"
#include "tests/recording_host.h"
#include "tests/sanitizer_support.h"

namespace {

using ciarlotto::GenerationRun;
using ciarlotto::MakeLoadedText;
using ciarlotto::RunConfig;
using testing_support::RecordingHost;

// The null cache means nothing is carried from one call to the next, and the default seed makes a
// test that names none repeatable.
GenerationRun RunOn(const std::string& text, RecordingHost& host, std::uint64_t seed = 1) {
    return ciarlotto::RunGeneration(MakeLoadedText(text), host, RunConfig{nullptr, seed});
}

// One run of the fast engine beside the word-for-word one, from the same random sequence.
void ExpectSameRunAsReference(const std::string& text, int d, std::int64_t target,
                              ciarlotto::PreparationOptions options, std::uint64_t seed) {
    RecordingHost host;
    host.options = options;
    host.depthText = std::to_string(d);
    host.countText = std::to_string(target);
    // Both sides must get the same seed: a single random draw taken more or less on one side would
    // make the outputs part from there on.
    const auto fast = RunOn(text, host, seed);
    // A refused run has no output to compare, so the helper ends here; the test that called it
    // goes on.
    ASSERT_FALSE(fast.Refused) << host.refusals.front();
    const auto working = ciarlotto::PrepareText(MakeLoadedText(text), options);
    // The reference takes the text already prepared, yet still needs the folding option, because
    // that also decides whether the shown text opens with a capital.
    const auto slow = reference::Run(*working, d, target, options.FoldCase, seed);
    EXPECT_EQ(fast.OutText, slow.OutText) << "d=" << d << " seed=" << seed;
    EXPECT_EQ(host.shown, slow.Shown);
    EXPECT_EQ(fast.ProgressCount, slow.ProgressCount);
    EXPECT_EQ(host.progress, slow.ProgressCount);
    EXPECT_EQ(fast.Restarts, slow.Restarts);
    EXPECT_EQ(static_cast<std::int64_t>(fast.OutText.size()), fast.ProgressCount);
    // The seed supplies d characters and each step one more, up to the target; a restart adds a
    // new seed of d on top. With d=2, a target of 20 and 2 restarts this is 20 + 2*2 = 24. A
    // target below d still gives d.
    EXPECT_EQ(fast.ProgressCount, std::max<std::int64_t>(target, d) + d * fast.Restarts);
}

// The fourth text is given with its length because it holds NUL bytes, at which a plain literal
// would be cut short; the 10 counts nine written bytes and the literal's own closing NUL.
TEST(GenerationRun, MatchesTheReferenceOnCraftedTexts) {
    // Texts whose contexts run into the end of the text, so that runs restart.
    const std::vector<std::string> texts = {
        " abcdefgh",
        "ab ab ab abc",
        "aaaa b",
        std::string("x \0\xFF \xFF\0 \0", 10),
        "la vita e' bella, la vita e' breve\r\nla vita e' bella\r\nfine",
    };
    int restarted = 0;
    for (const auto& text : texts) {
        for (const int d : {0, 1, 2, 3}) {
            // Some pairs have no seed, such as "aaaa b" at depth 2, where a single character
            // follows the space. Such a run would be refused, and the helper takes a refusal as a
            // failure.
            if (!ciarlotto::HasSeed(text, d)) continue;
            for (std::uint64_t seed = 1; seed <= 5; ++seed) {
                ExpectSameRunAsReference(text, d, 200, {}, seed);
                RecordingHost host;
                host.depthText = std::to_string(d);
                host.countText = "200";
                // The helper returns nothing, so the same run is made again just to learn whether
                // it restarted.
                restarted += RunOn(text, host, seed).Restarts > 0;
            }
        }
    }
    // Keeps the test honest: if the texts stopped leading to dead ends, the comparisons above
    // could still pass without covering restarts.
    EXPECT_GT(restarted, 10);
}

TEST(GenerationRun, MatchesTheReferenceOnRealText) {
    CORPUS_OR_SKIP(text, "divina_commedia.txt");
    const std::string sample = text.substr(0, 60000);
    // The five runs spread the depths from 0 to 10 and switch on each of the three options at
    // least once.
    ExpectSameRunAsReference(sample, 0, 300, {}, 11);
    ExpectSameRunAsReference(sample, 2, 300, {}, 12);
    ExpectSameRunAsReference(sample, 4, 300, {true, false, false}, 13);
    ExpectSameRunAsReference(sample, 6, 300, {false, true, true}, 14);
    ExpectSameRunAsReference(sample, 10, 300, {false, false, true}, 15);
}

TEST(GenerationRun, ItsSeedGivesTheSameRunAgainAndTheCapitalIsASetting) {
    const std::string text = "the cat sat on the mat and the rat sat on the cat. the cat s";
    RecordingHost clocked;
    // Without a RunConfig the run picks its own seed and reports it in RandomSeed, which is what
    // lets the second run repeat it.
    const auto first = ciarlotto::RunGeneration(MakeLoadedText(text), clocked);
    RecordingHost again;
    const auto second = RunOn(text, again, first.RandomSeed);
    EXPECT_EQ(second.RandomSeed, first.RandomSeed);
    EXPECT_EQ(second.OutText, first.OutText);
    EXPECT_EQ(again.shown, clocked.shown);
    // The text has no capitals, so one in the window can come only from the way the output is
    // shown; OutText keeps the small letter.
    ASSERT_TRUE(clocked.shown[0] >= 'A' && clocked.shown[0] <= 'Z') << clocked.shown;

    RecordingHost raw;
    ciarlotto::RunGeneration(MakeLoadedText(text), raw,
                             RunConfig{.RandomSeed = first.RandomSeed, .ShowCapital = false});
    EXPECT_EQ(raw.shown, first.OutText);
}

TEST(GenerationRun, FollowsTheStepsInOrder) {
    RecordingHost host;
    host.shown = "previous output";
    // Wrapped around its start, so that no context runs into the end: no restarts.
    const std::string text = "the cat sat on the mat and the rat sat on the cat. the cat s";
    // The text ends in "at s", which also stands near its start in "cat sat" with an "a" after it,
    // so even the last context has a successor.
    const auto run = RunOn(text, host);
    ASSERT_FALSE(run.Refused);
    const std::vector<std::string> start = {"depth",         "count",     "options",
                                            "load off",      "start off", "stop on",
                                            "stop flag off", "length",    "clear"};
    const std::vector<std::string> end = {"stop off", "load on", "stop flag on", "start on"};
    // Equal sizes prove that nothing else was recorded between the two parts, no "busy" call for
    // instance. The check must also come first, as the lines below step through the list by these
    // lengths.
    ASSERT_EQ(host.calls.size(), start.size() + end.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), host.calls.begin()));
    EXPECT_TRUE(std::equal(end.begin(), end.end(), host.calls.end() - 4));
    EXPECT_EQ(host.workingLength, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(run.OutText.size(), 500u);
    EXPECT_EQ(host.shown.size(), 500u);
    // The host's own settings are depth 4 and count 500, so the seed gives 4 characters and 500 -
    // 4 = 496 steps give the rest, with one round of events for each step.
    EXPECT_EQ(run.Steps, 496);
    EXPECT_EQ(host.eventRounds, 496);
    // The count starts at the depth and grows by one with every character.
    ASSERT_EQ(host.progressShown.size(), 497u);
    for (std::size_t i = 0; i < host.progressShown.size(); ++i) {
        EXPECT_EQ(host.progressShown[i], static_cast<std::int64_t>(i) + 4);
    }
    // At rest the stop flag is on. A run clears it at its start and sets it again at its end, so
    // stopRequested being true here does not mean that Stop was pressed.
    EXPECT_TRUE(host.loadEnabled && host.startEnabled && !host.stopEnabled && host.stopRequested);
}

TEST(GenerationRun, ShowsTheSeedStartAsACapitalUnlessCaseIsFolded) {
    const std::string text = "ab cd ef gh ij kl mn op qr st uv wx yz ";
    for (const bool fold : {false, true}) {
        RecordingHost host;
        host.options.FoldCase = fold;
        host.depthText = "2";
        host.countText = "40";
        const auto run = RunOn(text, host, 5);
        ASSERT_GE(run.OutText.size(), 2u);
        EXPECT_TRUE(run.OutText[0] >= 'a' && run.OutText[0] <= 'z');
        // Small and capital ASCII letters lie 32 apart, as with "a" at 97 and "A" at 65. The check
        // before this one makes sure the character is a small letter, without which the
        // subtraction would mean nothing.
        EXPECT_EQ(host.shown[0], fold ? run.OutText[0] : run.OutText[0] - 32);
        EXPECT_EQ(host.shown.substr(1), run.OutText.substr(1));
    }
}

TEST(GenerationRun, RestartsAddTheDepthToTheCount) {
    // Every context runs into the end of the text: "gh" is a dead end each time.
    RecordingHost host;
    host.depthText = "2";
    host.countText = "20";
    // The lone space leaves "ab" as the one possible seed. Six steps lead from it to "gh", so each
    // pass yields 8 characters; the 20 - 2 = 18 steps make three passes, with two restarts between
    // them and 24 characters in all.
    const auto run = RunOn(" abcdefgh", host);
    EXPECT_EQ(run.OutText, "abcdefghabcdefghabcdefgh");
    EXPECT_EQ(run.Restarts, 2);
    EXPECT_EQ(run.Steps, 18);
    EXPECT_EQ(host.progress, 24);
}

TEST(GenerationRun, SmallTargetsAndDepthZero) {
    RecordingHost host;
    host.countText = "3";  // at most the depth: the seed alone
    auto run = RunOn("the cat sat on the mat", host);
    EXPECT_EQ(run.OutText.size(), 4u);
    EXPECT_EQ(run.Steps, 0);
    // The seed's length is shown once even when no step follows.
    EXPECT_EQ(host.progressShown, std::vector<std::int64_t>{4});

    RecordingHost zero;
    zero.depthText = "0";
    zero.countText = "5";
    run = RunOn("the cat sat on the mat", zero);
    EXPECT_EQ(run.OutText.size(), 5u);
    // At depth 0 the seed is empty, so the count is first shown as 0 and all five characters come
    // from steps.
    EXPECT_EQ(zero.progressShown, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
}

TEST(GenerationRun, StopsAfterTheStepInProgress) {
    RecordingHost host;
    host.countText = "100000";
    const std::string edited = "9";
    host.onEvents = [&edited](RecordingHost& h) {
        h.countText = edited;  // settings edited during a run change nothing in it
        h.depthText = edited;
        // The flag set in round 10 is seen before an eleventh step begins, which leaves 4 + 10 =
        // 14 characters. That is more than the edited count of 9, so the run still goes by the
        // settings it read at its start.
        if (h.eventRounds == 10) h.stopRequested = true;
    };
    const auto run = RunOn("the cat sat on the mat and the rat sat on the cat", host);
    EXPECT_EQ(run.Steps, 10);
    EXPECT_EQ(run.OutText.size(), 14u);
    EXPECT_EQ(host.progress, 14);
    EXPECT_TRUE(host.loadEnabled && host.startEnabled && !host.stopEnabled);
}

TEST(GenerationRun, RefusesBadSettingsBeforeChangingAnything) {
    struct Case {
        std::string text, depth, count, message;
    };
    const std::string good = "the cat sat on the mat";
    // The values sit at or beyond the limits: 256 is one more than the largest depth accepted, and
    // 2147483648 is 2^31, one more than a signed 32-bit number holds. An exponent or a fraction
    // makes a count bad too.
    const std::vector<Case> cases = {
        {good, "abc", "500", ciarlotto::BadDepthMessage()},
        {good, "256", "500", ciarlotto::BadDepthMessage()},
        {good, "", "500", ciarlotto::BadDepthMessage()},
        {good, "4", "1e2", ciarlotto::BadCountMessage()},
        {good, "4", "2147483648", ciarlotto::BadCountMessage()},
        {good, "4", "1.000,5", ciarlotto::BadCountMessage()},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        host.depthText = c.depth;
        host.countText = c.count;
        host.shown = "previous output";
        const auto run = RunOn(c.text, host);
        EXPECT_TRUE(run.Refused) << c.depth << " " << c.count;
        EXPECT_EQ(host.refusals, std::vector<std::string>{c.message});
        EXPECT_EQ(host.calls.back(), "refusal");
        // Reading the settings is allowed before the refusal, but no button, flag or output may
        // have been touched, so there is nothing to set back.
        for (const auto& call : host.calls) {
            EXPECT_TRUE(call == "depth" || call == "count" || call == "options" ||
                        call == "refusal")
                << call;
        }
        EXPECT_EQ(host.shown, "previous output");
        EXPECT_TRUE(host.progressShown.empty());
    }
}

TEST(GenerationRun, RefusesATextWithoutASeedWithTheWindowAsItWas) {
    // Whether a text has a seed shows only once it is prepared, after the buttons are set: they
    // are set back before the refusal, and nothing else is shown.
    struct Case {
        std::string text;
        int d;
        ciarlotto::PreparationOptions options;
    };
    // Long enough to be searched off the calling thread.
    const std::string noSpace(3'000'000, 'x');
    // A seed must follow a space and fit whole: "ab cd" has just two characters after its space,
    // too few for depth 3. Depth 255 is itself a good setting and is refused here only because the
    // text is too short for it.
    const std::vector<Case> cases = {
        {"", 0, {}},
        {"nospaceatall", 2, {}},
        {"ab cd", 3, {}},
        {"the cat sat on the mat", 255, {}},
        {"(a) [b]", 1, {true, false, false}},
        {"1.2", 1, {false, true, false}},
        {noSpace, 2, {}},
        {noSpace, 2, {false, false, true}},
    };
    const std::vector<std::string> expected = {
        "depth",         "count",    "options", "load off",     "start off", "stop on",
        "stop flag off", "stop off", "load on", "stop flag on", "start on",  "refusal"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << c.text.size() << ", depth " << c.d);
        RecordingHost host;
        host.depthText = std::to_string(c.d);
        host.options = c.options;
        host.shown = "previous output";
        const auto run = RunOn(c.text, host);
        EXPECT_TRUE(run.Refused);
        EXPECT_EQ(host.refusals, std::vector<std::string>{ciarlotto::NoSeedMessage(c.d)});
        std::vector<std::string> calls = host.calls;
        // The long texts may report busy periods that the short ones do not, so these calls are
        // dropped and one expected list serves all the cases.
        std::erase_if(calls, [](const std::string& call) { return call.starts_with("busy"); });
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(host.shown, "previous output");
        EXPECT_TRUE(host.progressShown.empty());
        // The length still has its starting value of -1, so the run was refused before it reported
        // any working text.
        EXPECT_EQ(host.workingLength, -1);
        EXPECT_TRUE(host.loadEnabled && host.startEnabled && !host.stopEnabled && !host.busy);
    }
}

TEST(GenerationRun, KeepsTheModelWhileTextOptionsAndDepthStay) {
    ciarlotto::ModelCache cache;
    const auto loaded = MakeLoadedText("the cat sat on the mat and the rat sat on the cat");
    RecordingHost a, b;
    const auto runA = ciarlotto::RunGeneration(loaded, a, RunConfig{&cache, 3});
    // Holding this pointer keeps the first model alive, so a rebuilt one could not take its
    // address and pass for it in the comparison after the second run.
    const auto kept = cache.KeptModel(loaded, {}, 4);
    ASSERT_NE(kept, nullptr);
    const auto runB = ciarlotto::RunGeneration(loaded, b, RunConfig{&cache, 3});
    EXPECT_EQ(runA.OutText, runB.OutText);
    EXPECT_EQ(cache.KeptModel(loaded, {}, 4), kept);
    // Another depth, other options or another text with the same bytes: not the kept model.
    EXPECT_EQ(cache.KeptModel(loaded, {}, 5), nullptr);
    EXPECT_EQ(cache.KeptModel(loaded, {false, false, true}, 4), nullptr);
    // The cache goes by the loaded text itself and not by its bytes, so a caller must pass the
    // same loaded text again to find its model.
    EXPECT_EQ(cache.KeptModel(MakeLoadedText(*loaded.InTesto), {}, 4), nullptr);
}

// The threads of this process, as the system lists them.
std::ptrdiff_t ThreadCount() {
    // The folder has one entry for each thread of the process, so the distance from its first
    // entry to the end iterator is their number.
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
}

// The same, once threads that are gone (joined) have left the list, which the system does a
// moment after the join returns: `before` if no thread has been left behind. Under a thread
// sanitizer, which starts threads of its own, always `before`.
std::ptrdiff_t ThreadCountSettled(std::ptrdiff_t before) {
    if (testing_support::kThreadSanitizer) return before;
    // Waits at most 2000 times 1 ms, about two seconds. If a thread is still there after that, the
    // higher count is returned and the caller's comparison fails with it.
    for (int wait = 0; wait < 2000 && ThreadCount() > before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ThreadCount();
}

// A text whose preparation and model are worked out off the calling thread.
const ciarlotto::LoadedText& LargeText() {
    // Made at the first call and shared by the tests that follow. Returning the same object
    // matters as well, since a cache would not recognise a second text made from equal bytes.
    static const auto text = MakeLoadedText(testing_support::WordText(6'000'000));
    return text;
}

// Presses Stop in the first round of events while long work is going on.
void StopWhenBusy(RecordingHost& host) {
    if (host.busy) host.stopRequested = true;
}

// The calls that put the window back at the end of a run, in their required order, whether it
// finished, was stopped or failed.
const std::vector<std::string> kRestore = {"stop off", "load on", "stop flag on", "start on"};

// The first list is taken by value, so it can be extended without changing the caller's.
std::vector<std::string> Then(std::vector<std::string> calls,
                              const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

TEST(GenerationRun, StopDuringTheBuildEndsWithTheSeedAlone) {
    ciarlotto::ModelCache cache;
    // The engine's pool of workers, started once for the process, is no thread left behind.
    ciarlotto::ShareOut(2, 2, [](std::size_t) {});
    // Counted after the pool has started; counted earlier, the pool's own threads would look like
    // ones left behind.
    const std::ptrdiff_t threads = ThreadCount();
    RecordingHost host;
    host.onEvents = StopWhenBusy;
    const auto run = ciarlotto::RunGeneration(LargeText(), host, RunConfig{&cache, 9});
    EXPECT_FALSE(run.Refused);
    // The busy period comes after "length" and "clear", so the text was ready and the stop fell in
    // the building of the model. The seed needs no model, which is why it can still be shown.
    EXPECT_EQ(host.calls, Then({"depth", "count", "options", "load off", "start off", "stop on",
                                "stop flag off", "length", "clear", "busy on", "busy off"},
                               kRestore));
    EXPECT_EQ(run.Steps, 0);
    EXPECT_EQ(run.OutText.size(), 4u);
    EXPECT_EQ(host.shown.size(), 4u);
    EXPECT_EQ(host.progressShown, std::vector<std::int64_t>{4});
    EXPECT_EQ(ThreadCountSettled(threads), threads);
    // The working text is kept, and no model built in part.
    EXPECT_NE(cache.KeptWorking(LargeText(), {}), nullptr);
    // A model left half built in the cache would be taken up by the next run with the same
    // settings, which would then give wrong output.
    EXPECT_EQ(cache.KeptModel(LargeText(), {}, 4), nullptr);
}

TEST(GenerationRun, ACancelledBuildChangesNothingInTheNextRun) {
    ciarlotto::ModelCache cache;
    RecordingHost stopped, full, fresh;
    stopped.onEvents = StopWhenBusy;
    ciarlotto::RunGeneration(LargeText(), stopped, RunConfig{&cache, 9});
    // This run finds the working text that the stopped one left in the cache but has to build the
    // model itself, as its "busy on" confirms. The run after it has no cache and serves as the
    // measure.
    ciarlotto::RunGeneration(LargeText(), full, RunConfig{&cache, 9});
    ciarlotto::RunGeneration(LargeText(), fresh, RunConfig{nullptr, 9});
    EXPECT_EQ(full.shown.size(), 500u);
    EXPECT_EQ(full.shown, fresh.shown);
    EXPECT_NE(std::find(full.calls.begin(), full.calls.end(), "busy on"), full.calls.end());
    EXPECT_NE(cache.KeptModel(LargeText(), {}, 4), nullptr);
}

TEST(GenerationRun, StopWhilePreparingLeavesTheOutputAsItWas) {
    ciarlotto::ModelCache cache;
    RecordingHost host;
    host.options.FoldCase = true;  // a copy of the text to make
    host.shown = "previous output";
    host.onEvents = StopWhenBusy;
    const auto run = ciarlotto::RunGeneration(LargeText(), host, RunConfig{&cache, 9});
    EXPECT_FALSE(run.Refused);
    // Here the busy period comes before "length" and "clear" would, so the run ends with the old
    // output untouched. A stop is not a refusal, and no message is shown.
    EXPECT_EQ(host.calls, Then({"depth", "count", "options", "load off", "start off", "stop on",
                                "stop flag off", "busy on", "busy off"},
                               kRestore));
    EXPECT_EQ(host.shown, "previous output");
    EXPECT_EQ(host.workingLength, -1);
    EXPECT_TRUE(host.progressShown.empty());
    EXPECT_EQ(cache.KeptWorking(LargeText(), host.options), nullptr);
}

TEST(GenerationRun, FindsASeedFarFromTheEndOfALongText) {
    std::string text(3'000'000, 'x');
    text[5] = ' ';
    RecordingHost host;
    host.countText = "10";
    const auto run = RunOn(text, host);
    EXPECT_FALSE(run.Refused);
    // SeedStart counts from 1: the space is at index 5, so the seed begins at index 6, the seventh
    // character.
    EXPECT_EQ(run.SeedStart, 7);
    EXPECT_EQ(run.OutText, "xxxxxxxxxx");
}

TEST(GenerationRun, AFailureRestoresTheButtons) {
    // Out of memory in the window's event processing, say, during the steps or during the build.
    for (const bool duringBuild : {false, true}) {
        SCOPED_TRACE(duringBuild ? "during the build" : "during the steps");
        const std::ptrdiff_t threads = ThreadCount();
        RecordingHost host;
        host.onEvents = [duringBuild](RecordingHost& h) {
            // The large text is needed for the first case, as a short one may never be busy; the
            // second case throws in the third round of events, when some output has already been
            // made.
            if (duringBuild ? h.busy : h.eventRounds == 3) throw std::bad_alloc();
        };
        EXPECT_THROW(ciarlotto::RunGeneration(
                         duringBuild ? LargeText() : MakeLoadedText("the cat sat on the mat"), host,
                         RunConfig{nullptr, 1}),
                     std::bad_alloc);
        ASSERT_GE(host.calls.size(), kRestore.size());
        // The exception reaches the caller only after the window has been put back, so these four
        // calls must be the last ones recorded.
        EXPECT_TRUE(std::equal(kRestore.begin(), kRestore.end(), host.calls.end() - 4));
        EXPECT_TRUE(host.loadEnabled && host.startEnabled && !host.stopEnabled &&
                    host.stopRequested);
        EXPECT_EQ(ThreadCountSettled(threads), threads);
    }
}

}  // namespace
