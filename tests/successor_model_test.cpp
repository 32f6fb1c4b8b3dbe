// One suite over every successor model: the word-for-word scan, the suffix array and the
// program's own model, in the layout it chooses and in each of its layouts asked for, answer the
// same questions (the counts of a context, the code reached at each R, a walk of draws) and each
// is checked against an oracle, the scan for the others and the suffix array for the scan. The
// layouts are asked for on small texts, with their index laid out as a large text's is, where a
// fault shows in a few bytes; one check on a large text takes the program's own choices.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ciarlotto.h"
#include "testing/corpus.h"
#include "testing/reference_model.h"
#include "testing/suffix_array_model.h"
#include "testing/word_text.h"

namespace {

using ciarlotto::RandomSource;
using ciarlotto::SharedBytes;
using ciarlotto::SuccessorCounts;

SharedBytes Bytes(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// The small interface every model answers here. Draw is one step of a walk whose context follows
// from the previous draw; Jumped says it does not (after a restart).
class ScanModel {
  public:
    ScanModel(SharedBytes text, int d) : text_(std::move(text)), d_(d) {}
    SuccessorCounts Counts(std::string_view context) {
        return reference::CountSuccessors(*text_, d_, context);
    }
    int SuccessorAt(std::string_view context, std::uint32_t R) {
        // One scan for all the R of one context.
        if (lastContext_ != context) {
            lastContext_ = std::string(context);
            lastCounts_ = Counts(context);
        }
        return reference::WalkTo(lastCounts_, R);
    }
    int Draw(std::string_view context, RandomSource& random) {
        return reference::PickSuccessor(Counts(context), random);
    }
    void Jumped() {}

  private:
    SharedBytes text_;
    int d_;
    std::optional<std::string> lastContext_;
    SuccessorCounts lastCounts_;
};

class SuffixArray {
  public:
    SuffixArray(SharedBytes text, int d)
        : array_(std::move(text)), d_(static_cast<std::size_t>(d)) {}
    SuccessorCounts Counts(std::string_view context) { return array_.Counts(context); }
    int SuccessorAt(std::string_view context, std::uint32_t R) {
        const auto range = array_.Find(context);
        return R <= range.T ? array_.SuccessorAt(range, d_, R) : ciarlotto::kDeadEnd;
    }
    int Draw(std::string_view context, RandomSource& random) {
        const auto range = array_.Find(context);
        const auto R = static_cast<std::uint32_t>(random.NextPosition(range.T));
        return range.T == 0 ? ciarlotto::kDeadEnd : array_.SuccessorAt(range, d_, R);
    }
    void Jumped() {}

  private:
    reference::SuffixArrayModel array_;
    std::size_t d_;
};

class ProgramModel {
  public:
    ProgramModel(SharedBytes text, int d, const ciarlotto::ModelOptions& options = {})
        : model_(std::move(text), d, nullptr, options) {}
    SuccessorCounts Counts(std::string_view context) {
        return ciarlotto::CountSuccessors(model_, context);
    }
    int SuccessorAt(std::string_view context, std::uint32_t R) {
        const auto place = model_.Locate(context);
        return R <= place.T ? model_.SuccessorAt(place, R) : ciarlotto::kDeadEnd;
    }
    int Draw(std::string_view context, RandomSource& random) {
        return ciarlotto::PickSuccessor(model_, context, cursor_, random);
    }
    void Jumped() { cursor_ = {}; }
    ciarlotto::ModelLayout Layout() const { return model_.Layout(); }
    ciarlotto::ModelLayout Chosen() const { return model_.Chosen(); }

  private:
    ciarlotto::SuccessorModel model_;
    ciarlotto::ModelCursor cursor_;
};

// The program's model with room for a few nodes only, beside the table that finds them: the rest
// is drawn from the index.
class ProgramModelWithFewNodes : public ProgramModel {
  public:
    ProgramModelWithFewNodes(SharedBytes text, int d)
        : ProgramModel(std::move(text), d, {.NodeBytes = (64 + 4) << 10}) {}
};

// The program's model in the layout asked for, its index laid out as on a large text.
template <ciarlotto::ModelLayout kLayout>
class ProgramModelIn : public ProgramModel {
  public:
    ProgramModelIn(SharedBytes text, int d)
        : ProgramModel(std::move(text), d, {.Layout = kLayout, .IndexAsLarge = true}) {}
};
using AllNodes = ProgramModelIn<ciarlotto::ModelLayout::kAllNodes>;
using IndexAndNodes = ProgramModelIn<ciarlotto::ModelLayout::kIndexAndNodes>;
using IndexAndMarks = ProgramModelIn<ciarlotto::ModelLayout::kIndexAndMarks>;
using WholeGraphLayout = ProgramModelIn<ciarlotto::ModelLayout::kWholeGraph>;

// The index with its marks, its buckets sorted ahead on other threads while the walk goes, so
// that a walk meets buckets sorted ahead, being sorted, and not yet reached.
class IndexSortingAhead : public ProgramModel {
  public:
    IndexSortingAhead(SharedBytes text, int d)
        : ProgramModel(std::move(text), d,
                       {.Layout = ciarlotto::ModelLayout::kIndexAndMarks,
                        .IndexAsLarge = true,
                        .SortAhead = true}) {}
};

// Which model checks which, and whether a model is quick enough for texts of megabytes.
template <typename Model>
struct Traits {
    using Oracle = ScanModel;
    static constexpr bool kQuick = true;
};
template <>
struct Traits<ScanModel> {
    using Oracle = SuffixArray;
    static constexpr bool kQuick = false;
};

// The counts of `context` and, for every R from 1 to T (1 for a dead end), the code the literal
// walk over the oracle's counts reaches.
template <typename Model, typename Oracle>
void ExpectSame(Model& model, Oracle& oracle, std::string_view context) {
    const SuccessorCounts expected = oracle.Counts(context);
    const SuccessorCounts counts = model.Counts(context);
    ASSERT_EQ(counts.T, expected.T);
    ASSERT_EQ(counts.Counter, expected.Counter);
    for (std::uint32_t R = 1; R <= std::max<std::uint32_t>(expected.T, 1); ++R) {
        ASSERT_EQ(model.SuccessorAt(context, R), reference::WalkTo(expected, R)) << "R=" << R;
    }
}

// The counts of `contexts` contexts taken at random from `text` (a third of them with their last
// character changed, so that most of those do not occur), and every pick of each, against the
// oracle: every pick of a short range, about a thousand spread over a long one, and its end.
template <typename Model, typename Oracle>
void ExpectSameAtRandom(Model& model, Oracle& oracle, std::string_view text, int d, int contexts,
                        RandomSource& random) {
    for (int i = 0; i < contexts; ++i) {
        const auto at = static_cast<std::size_t>(
            random.NextPosition(static_cast<std::int64_t>(text.size()) - d) - 1);
        std::string context(text.substr(at, static_cast<std::size_t>(d)));
        if (i % 3 == 0 && d > 0) {
            context.back() = static_cast<char>('a' + random.NextPosition(26) - 1);
        }
        const SuccessorCounts expected = oracle.Counts(context);
        ASSERT_EQ(model.Counts(context).Counter, expected.Counter) << context;
        const std::uint32_t stride = std::max<std::uint32_t>(1, expected.T / 1000);
        for (std::uint32_t R = 1; R <= expected.T;
             R = R < expected.T ? std::min(R + stride, expected.T) : R + 1) {
            ASSERT_EQ(model.SuccessorAt(context, R), reference::WalkTo(expected, R))
                << context << " R=" << R;
        }
    }
}

// `steps` draws from the same random sequence through models that may have walked before,
// restarting at dead ends as a run does, from the context at `start` (a position counted from
// 1), or from a seed when `start` is 0.
template <typename Model, typename Oracle>
void ExpectSameWalk(Model& model, Oracle& oracle, std::string_view text, int d, int steps,
                    std::uint64_t seed, std::int64_t start = 0) {
    SCOPED_TRACE(testing::Message() << "depth " << d << ", seed " << seed);
    RandomSource ours(seed), theirs(seed);
    if (start == 0) {
        start = ciarlotto::ChooseSeedStart(text, d, ours);
        ASSERT_EQ(ciarlotto::ChooseSeedStart(text, d, theirs), start);
    }
    model.Jumped();
    oracle.Jumped();
    std::string out(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(d)));
    for (int step = 0; step < steps; ++step) {
        const std::string_view context =
            std::string_view(out).substr(out.size() - static_cast<std::size_t>(d));
        const int drawn = model.Draw(context, ours);
        ASSERT_EQ(drawn, oracle.Draw(context, theirs)) << "step " << step;
        if (drawn == ciarlotto::kDeadEnd) {
            const auto restart = ciarlotto::RestartFromSeed(text, d, ours);
            ASSERT_EQ(ciarlotto::RestartFromSeed(text, d, theirs).Start, restart.Start);
            out.append(restart.Seed);
            out.push_back(static_cast<char>(restart.Successor));
            model.Jumped();
            oracle.Jumped();
        } else {
            out.push_back(static_cast<char>(drawn));
        }
    }
}

// A text of words that ends in characters found nowhere else: a walk from there runs into a
// context that occurs only at the end, a dead end, and restarts. Where that tail starts, counted
// from 1.
struct TextWithATail {
    SharedBytes bytes;
    std::int64_t tailStart;
};
TextWithATail WordsWithATail(std::size_t size) {
    const std::string tail = " #0123456789ABCDEFGHIJ";
    const std::string text = testing_support::WordText(size) + tail;
    return {Bytes(text), static_cast<std::int64_t>(text.size() - tail.size()) + 2};
}

template <typename Model>
class SuccessorModels : public testing::Test {
  protected:
    using Oracle = typename Traits<Model>::Oracle;

    // Every context of the text at depth d, and a few that do not occur.
    static void ExpectAllContextsSame(const std::string& text, int d) {
        SCOPED_TRACE(testing::Message() << "depth " << d << ", text of " << text.size());
        const SharedBytes bytes = Bytes(text);
        Model model(bytes, d);
        Oracle oracle(bytes, d);
        std::set<std::string> contexts;
        for (std::size_t i = 0; i + static_cast<std::size_t>(d) <= text.size(); ++i) {
            contexts.insert(text.substr(i, static_cast<std::size_t>(d)));
        }
        for (const char c : {'\xFF', '\0', 'q'}) {
            contexts.insert(std::string(static_cast<std::size_t>(d), c));
        }
        for (const auto& context : contexts) ExpectSame(model, oracle, context);
    }

    // A walk through fresh models.
    static void ExpectSameFreshWalk(const std::string& text, int d, int steps, std::uint64_t seed) {
        const SharedBytes bytes = Bytes(text);
        Model model(bytes, d);
        Oracle oracle(bytes, d);
        ExpectSameWalk(model, oracle, text, d, steps, seed);
    }
};

using Models =
    testing::Types<ScanModel, SuffixArray, ProgramModel, ProgramModelWithFewNodes, AllNodes,
                   IndexAndNodes, IndexAndMarks, WholeGraphLayout, IndexSortingAhead>;
struct ModelName {
    template <typename Model>
    static std::string GetName(int) {
        if (std::is_same_v<Model, ScanModel>) return "Scan";
        if (std::is_same_v<Model, SuffixArray>) return "SuffixArray";
        if (std::is_same_v<Model, ProgramModel>) return "Program";
        if (std::is_same_v<Model, ProgramModelWithFewNodes>) return "ProgramWithFewNodes";
        if (std::is_same_v<Model, AllNodes>) return "AllNodes";
        if (std::is_same_v<Model, IndexAndNodes>) return "IndexAndNodes";
        if (std::is_same_v<Model, WholeGraphLayout>) return "WholeGraph";
        if (std::is_same_v<Model, IndexSortingAhead>) return "IndexSortingAhead";
        return "IndexAndMarks";
    }
};
TYPED_TEST_SUITE(SuccessorModels, Models, ModelName);

TYPED_TEST(SuccessorModels, CountTheWorkedExample) {
    // "aaaa b", depth 1, context "a": each of the four a has a following character.
    TypeParam model(Bytes("aaaa b"), 1);
    const SuccessorCounts counts = model.Counts("a");
    EXPECT_EQ(counts.T, 4u);
    EXPECT_EQ(counts.Counter['a'], 3u);
    EXPECT_EQ(counts.Counter[' '], 1u);
    EXPECT_EQ(counts.Counter['b'], 0u);
    // The walk goes up in code order: the space (32) before "a" (97).
    EXPECT_EQ(model.SuccessorAt("a", 1), ' ');
    EXPECT_EQ(model.SuccessorAt("a", 2), 'a');
    EXPECT_EQ(model.SuccessorAt("a", 4), 'a');
}

TYPED_TEST(SuccessorModels, LeaveOutTheOccurrenceThatEndsTheText) {
    TypeParam once(Bytes("xy abc"), 2);
    EXPECT_EQ(once.Counts("bc").T, 0u);
    EXPECT_EQ(once.SuccessorAt("bc", 1), ciarlotto::kDeadEnd);
    TypeParam twice(Bytes("bcd abc"), 2);
    const SuccessorCounts counts = twice.Counts("bc");
    EXPECT_EQ(counts.T, 1u);
    EXPECT_EQ(counts.Counter['d'], 1u);
    // Depth 0 counts every character of the text.
    TypeParam zero(Bytes("abca"), 0);
    EXPECT_EQ(zero.Counts("").Counter['a'], 2u);
    EXPECT_EQ(zero.Counts("").T, 4u);
}

TYPED_TEST(SuccessorModels, AgreeWithTheOracleOnCraftedTextsAtEveryDepth) {
    std::string allBytes;
    for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
    std::string periodic;
    for (int i = 0; i < 600; ++i) periodic += "ab a";
    const std::vector<std::string> texts = {
        "",
        "a",
        "aaaa b",
        "aaaaaaaaaaaaaaaa",
        std::string("\0\0\xFF\0\xFF\xFF \0", 8),
        allBytes + allBytes + " " + allBytes,
        periodic,
        "la vita e' bella, la vita e' breve\r\nla vita e' bella\r\n",
    };
    for (const auto& text : texts) {
        for (const int d : {0, 1, 2, 3, 9, 10, 255}) this->ExpectAllContextsSame(text, d);
    }
}

TYPED_TEST(SuccessorModels, AgreeWithTheOracleOnRealText) {
    CORPUS_OR_SKIP(text, "divina_commedia.txt");
    const SharedBytes bytes = Bytes(text);
    RandomSource random(7);
    for (const int d : {0, 1, 2, 4, 10}) {
        SCOPED_TRACE(testing::Message() << "depth " << d);
        TypeParam model(bytes, d);
        typename TestFixture::Oracle oracle(bytes, d);
        for (int i = 0; i < 12; ++i) {
            const auto at = static_cast<std::size_t>(
                random.NextPosition(static_cast<std::int64_t>(text.size()) - d) - 1);
            ExpectSame(model, oracle,
                       std::string_view(text).substr(at, static_cast<std::size_t>(d)));
        }
        // The context at the very end of the text, found elsewhere or not.
        ExpectSame(model, oracle,
                   std::string_view(text).substr(text.size() - static_cast<std::size_t>(d)));
    }
}

TYPED_TEST(SuccessorModels, DrawAsTheOracleDoesAlongAWalk) {
    // Texts whose contexts run into the end, so that walks restart; one where, deeper than 4,
    // contexts of one successor lead from "abcde" along the end of the text, where "hello"
    // occurs without a successor, to a context of several; and a real one.
    const std::string crafted[] = {" abcdefgh", "ab ab ab abc", "aaaa b", "x a\xFF b\xFF\0 c",
                                   "abcdeX hello world. abcdeY hello there. abcdehello"};
    for (const std::string& text : crafted) {
        for (const int d : {0, 1, 2, 3, 5}) {
            if (!ciarlotto::HasSeed(text, d)) continue;
            for (std::uint64_t seed = 1; seed <= 3; ++seed)
                this->ExpectSameFreshWalk(text, d, 300, seed);
        }
    }
    CORPUS_OR_SKIP(real, "divina_commedia.txt");
    const std::string sample = real.substr(0, 100000);
    for (const int d : {0, 2, 4, 7, 10})
        this->ExpectSameFreshWalk(sample, d, 3000, 20u + static_cast<unsigned>(d));
}

TYPED_TEST(SuccessorModels, AgreeWithTheOracleOnTextsOfManyContexts) {
    // A text of words; one of bytes at random, which has many contexts of one occurrence; and one
    // stretch of letters at random over and over, whose few contexts are each alone where the
    // index keeps them, so that many made-up contexts are looked for where one other context is.
    // Contexts met in the text and made-up ones, and every pick of each.
    RandomSource random(3);
    std::string noise(40'000, ' ');
    for (char& c : noise) c = static_cast<char>(random.NextPosition(256) - 1);
    std::string stretch(700, ' ');
    for (char& c : stretch) c = static_cast<char>('a' + random.NextPosition(26) - 1);
    std::string repeated;
    while (repeated.size() < 40'000) repeated += stretch;
    struct Case {
        SharedBytes bytes;
        std::vector<int> depths;
        int contexts;
    };
    const std::vector<Case> cases = {
        {Bytes(testing_support::WordText(40'000)), {0, 1, 4, 6, 8, 9, 16}, 150},
        {Bytes(std::move(noise)), {2, 4}, 150},
        {Bytes(std::move(repeated)), {3, 6, 10}, 600},
    };
    for (const auto& [bytes, depths, contexts] : cases) {
        for (const int d : depths) {
            SCOPED_TRACE(testing::Message() << "depth " << d);
            TypeParam model(bytes, d);
            typename TestFixture::Oracle oracle(bytes, d);
            ExpectSameAtRandom(model, oracle, *bytes, d, contexts, random);
        }
    }
}

TYPED_TEST(SuccessorModels, DrawAsTheSuffixArrayDoesAlongLongWalks) {
    // Deeper than 4, the program's model takes the successor of a context of one from the text
    // where the walk is, makes nodes for contexts of several and links past those of one. A walk
    // from the tail runs into a dead end and restarts; it goes there twice, the second time along
    // contexts the index knows already.
    if constexpr (!Traits<TypeParam>::kQuick || std::is_same_v<TypeParam, SuffixArray>) {
        GTEST_SKIP() << "the suffix array is the oracle here";
    } else {
        const auto [bytes, tailStart] = WordsWithATail(60'000);
        for (const int d : {1, 3, 5, 8, 10}) {
            TypeParam model(bytes, d);
            SuffixArray oracle(bytes, d);
            for (std::uint64_t seed = 1; seed <= 2; ++seed) {
                ExpectSameWalk(model, oracle, *bytes, d, 5000, seed);
            }
            for (std::uint64_t seed = 3; seed <= 4; ++seed) {
                ExpectSameWalk(model, oracle, *bytes, d, 1000, seed, tailStart);
            }
        }
    }
}

TEST(SuccessorModelLayouts, AreChosenFromTheTextsSizeAndTheDepth) {
    using enum ciarlotto::ModelLayout;
    constexpr std::size_t kLarge = std::size_t{1} << 22;
    EXPECT_EQ(ciarlotto::ChooseLayout(kLarge, 0), kAllNodes);
    EXPECT_EQ(ciarlotto::ChooseLayout(kLarge + 4, 4), kAllNodes);
    EXPECT_EQ(ciarlotto::ChooseLayout(kLarge + 3, 4), kIndexAndNodes);
    EXPECT_EQ(ciarlotto::ChooseLayout(kLarge, 5), kIndexAndMarks);
    EXPECT_EQ(ciarlotto::ChooseLayout(1000, 2), kIndexAndNodes);
    EXPECT_EQ(ciarlotto::ChooseLayout(1000, 5), kIndexAndMarks);
    // A whole graph where the run is long enough to repay it on a text of 512 KB or more.
    constexpr std::size_t kMB = std::size_t{1} << 20;
    struct Run {
        std::size_t size;
        int depth;
        std::int64_t count;
        ciarlotto::ModelLayout layout;
    };
    const Run runs[] = {{1000, 4, 1'000'000, kIndexAndNodes},
                        {400'000, 6, 1'000'000, kIndexAndMarks},
                        {900'000, 6, 1'000'000, kWholeGraph},
                        {kMB, 2, 1'000'000, kWholeGraph},
                        {kMB, 4, 1'000'000, kWholeGraph},
                        {kMB, 10, 1'000'000, kWholeGraph},
                        {kMB, 6, 500, kIndexAndMarks},
                        {32 * kMB, 6, 500, kIndexAndMarks},
                        {100 * kMB, 6, 0, kIndexAndMarks},
                        {100 * kMB, 4, 1'000'000, kWholeGraph},
                        {100 * kMB, 3, 1'000'000, kAllNodes},
                        {100 * kMB, 6, 30'000, kWholeGraph},
                        {100 * kMB, 10, 30'000, kWholeGraph},
                        {100 * kMB, 8, 1'000'000, kWholeGraph},
                        // From 64 MB for any run, however short.
                        {64 * kMB, 6, 500, kWholeGraph},
                        {100 * kMB, 10, 500, kWholeGraph},
                        {512 * kMB, 6, 500, kWholeGraph},
                        {512 * kMB, 10, 500, kWholeGraph},
                        {512 * kMB, 4, 500, kAllNodes},
                        {512 * kMB, 3, 500, kAllNodes},
                        {512 * kMB, 6, 0, kIndexAndMarks}};
    for (const auto& [size, depth, count, layout] : runs) {
        EXPECT_EQ(ciarlotto::ChooseLayout(size, depth, count), layout)
            << size << " bytes, depth " << depth << ", " << count << " characters";
    }
    // An index sorts its buckets ahead where a run would spend longer sorting those it meets:
    // beyond a first few hundred characters on a text of millions of positions.
    EXPECT_TRUE(ciarlotto::SortsAhead(100 * kMB, 1'000'000));
    EXPECT_FALSE(ciarlotto::SortsAhead(100 * kMB, 500));
    EXPECT_FALSE(ciarlotto::SortsAhead(kMB, 1'000'000));
    // A layout asked for is taken where it can hold the model: all nodes at once only up to
    // depth 4.
    const SharedBytes text = Bytes("la vita e' bella, la vita e' breve");
    for (const auto layout : {kAllNodes, kIndexAndNodes, kIndexAndMarks, kWholeGraph}) {
        for (const int d : {0, 4, 5}) {
            const ciarlotto::SuccessorModel model(text, d, nullptr, {.Layout = layout});
            EXPECT_EQ(model.Layout(), layout == kAllNodes && d > 4 ? kIndexAndNodes : layout);
        }
    }
}

// Bytes at random: a gram for almost every position from depth 2 on.
SharedBytes Noise(std::size_t size, std::uint64_t seed) {
    std::string noise(size, ' ');
    RandomSource random(seed);
    for (char& c : noise) c = static_cast<char>(random.NextPosition(256) - 1);
    return Bytes(std::move(noise));
}

struct LayoutCase {
    SharedBytes bytes;
    int d;
    ciarlotto::ModelLayout layout;
};

// A model built with `options` in each case takes the case's layout, maybe in place of the one
// chosen, and agrees with the suffix array at random contexts and, on `words`, along walks.
void ExpectLayoutsAgree(const std::vector<LayoutCase>& cases, const TextWithATail& words,
                        const ciarlotto::ModelOptions& options, RandomSource& random) {
    for (const auto& [bytes, d, layout] : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << d);
        ProgramModel model(bytes, d, options);
        EXPECT_EQ(model.Chosen(), ciarlotto::ChooseLayout(bytes->size(), d, options.Count));
        EXPECT_EQ(model.Layout(), layout);
        SuffixArray oracle(bytes, d);
        ExpectSameAtRandom(model, oracle, *bytes, d, 300, random);
        if (bytes != words.bytes) continue;
        ExpectSameWalk(model, oracle, *bytes, d, 5000, 1);
        ExpectSameWalk(model, oracle, *bytes, d, 1000, 3, words.tailStart);
    }
}

TEST(SuccessorModelForALongRun, IsAWholeGraphWithinItsBudgetElseTheShortRunsLayout) {
    // Words repeat their grams: the graph fits its budget (64 MB on a text this small). Bytes at
    // random at depth 6 give a gram for almost every position, and the graph's tables pass it:
    // the build gives up, and the model is laid out as for a short run.
    using enum ciarlotto::ModelLayout;
    const TextWithATail words = WordsWithATail(1'500'000);
    RandomSource random(5);
    ExpectLayoutsAgree({{words.bytes, 3, kWholeGraph},
                        {words.bytes, 6, kWholeGraph},
                        {words.bytes, 10, kWholeGraph},
                        {Noise(1'500'000, 5), 6, kIndexAndMarks}},
                       words, {.Count = 1'000'000}, random);
}

TEST(SuccessorModelBuild, RaisesItsShareToTheEndWhateverWayItTakes) {
    // Watched from another thread as a window watches it: it never goes back, also where a
    // whole graph gives up part-way and the index is built instead, and ends at (or, for all
    // nodes at once, near) the whole.
    using enum ciarlotto::ModelLayout;
    const TextWithATail words = WordsWithATail(1'500'000);
    struct Case {
        SharedBytes bytes;
        int d;
        ciarlotto::ModelOptions options;
        ciarlotto::ModelLayout layout;
        std::uint32_t least;
    };
    const Case cases[] = {{words.bytes, 6, {.Count = 1'000'000}, kWholeGraph, 1000},
                          {words.bytes, 2, {.Layout = kAllNodes}, kAllNodes, 900},
                          {words.bytes, 6, {}, kIndexAndMarks, 1000},
                          {Noise(1'500'000, 5), 6, {.Count = 1'000'000}, kIndexAndMarks, 1000}};
    for (Case c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.d);
        ciarlotto::WorkShare share;
        c.options.Share = &share;
        std::atomic<bool> built{false};
        std::vector<std::uint32_t> seen;
        std::thread watcher([&] {
            while (!built) {
                seen.push_back(ciarlotto::ShareDone(share));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        const ciarlotto::SuccessorModel model(c.bytes, c.d, nullptr, c.options);
        built = true;
        watcher.join();
        EXPECT_EQ(model.Layout(), c.layout);
        EXPECT_GE(ciarlotto::ShareDone(share), c.least);
        EXPECT_LE(ciarlotto::ShareDone(share), ciarlotto::WorkShare::kWhole);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
}

TEST(SuccessorModelSortingAhead, WalksAsTheSuffixArrayMidWayAndLetsGoAtOnce) {
    // A large text's buckets are split into sub-buckets; the walk meets them as the threads that
    // sort ahead get there, and a model dropped while they work lets them go.
    const TextWithATail words = WordsWithATail(4'500'000);
    for (const int d : {3, 8}) {
        ProgramModel model(words.bytes, d,
                           {.Layout = ciarlotto::ModelLayout::kIndexAndMarks, .SortAhead = true});
        SuffixArray oracle(words.bytes, d);
        ExpectSameWalk(model, oracle, *words.bytes, d, 20000, 7);
        ExpectSameWalk(model, oracle, *words.bytes, d, 1000, 9, words.tailStart);
    }
    for (int i = 0; i < 3; ++i) {
        const ciarlotto::SuccessorModel dropped(words.bytes, 6, nullptr, {.SortAhead = true});
    }
}

TEST(SuccessorModelOnALargeText, AgreesWithTheSuffixArrayInTheLayoutsItChooses) {
    // Past 4,194,304 positions the model makes the nodes of shallow contexts all at once, unless
    // there are too many (words at depth 4, bytes at random at depth 2), and splits the buckets
    // of its index for deeper ones; its passes over the text are shared out among threads.
    using enum ciarlotto::ModelLayout;
    const TextWithATail words = WordsWithATail(4'500'000);
    const SharedBytes noise = Noise(4'500'000, 3);
    RandomSource random(3);
    ExpectLayoutsAgree({{words.bytes, 2, kAllNodes},
                        {words.bytes, 4, kIndexAndNodes},
                        {words.bytes, 6, kIndexAndMarks},
                        {words.bytes, 10, kIndexAndMarks},
                        {noise, 1, kAllNodes},
                        {noise, 2, kIndexAndNodes}},
                       words, {}, random);
    // For a long run at depth 4 a whole graph; bytes at random have too many grams for its
    // tables and for all nodes at once (as an estimate tells before they are counted), and get
    // the index.
    ExpectLayoutsAgree({{words.bytes, 4, kWholeGraph}, {noise, 4, kIndexAndNodes}}, words,
                       {.Count = 1'000'000}, random);
}

}  // namespace
