// One suite over every successor model: the word-for-word scan, the suffix array and the
// program's own model, in the layout it chooses and in each of its layouts asked for, answer the
// same questions (the counts of a context, the code reached at each R, a walk of draws) and each
// is checked against an oracle, the scan for the others and the suffix array for the scan. The
// layouts are asked for on small texts, with their index laid out as a large text's is, where a
// fault shows in a few bytes; one check on a large text takes the program's own choices.

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ciarlotto.h"
#include "engine/model/successor_model.h"
#include "testing/corpus.h"
#include "testing/model_plans.h"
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
    // The program's own plan for a run of `count` characters, or the one given.
    ProgramModel(SharedBytes text, int d, std::int64_t count = 0)
        : model_(ciarlotto::BuildModel(std::move(text), d, count)) {}
    ProgramModel(SharedBytes text, int d, const ciarlotto::ModelPlan& plan)
        : model_(ciarlotto::BuildModel(std::move(text), d, plan)) {}
    SuccessorCounts Counts(std::string_view context) {
        return ciarlotto::CountSuccessors(*model_, context);
    }
    int SuccessorAt(std::string_view context, std::uint32_t R) {
        const auto place = model_->Locate(context);
        return R <= place.T ? model_->SuccessorAt(place, R) : ciarlotto::kDeadEnd;
    }
    int Draw(std::string_view context, RandomSource& random) {
        return ciarlotto::PickSuccessor(*model_, context, cursor_, random);
    }
    void Jumped() { cursor_ = {}; }
    const ciarlotto::SuccessorModel& Model() const { return *model_; }
    ciarlotto::ModelLayout Layout() const { return model_->Layout(); }

  private:
    std::unique_ptr<ciarlotto::SuccessorModel> model_;
    ciarlotto::ModelCursor cursor_;
};

// The program's model in the layout asked for, its index laid out as on a large text.
template <ciarlotto::ModelLayout kLayout, testing_support::Asked kAsked = testing_support::Asked{}>
class ProgramModelIn : public ProgramModel {
  public:
    ProgramModelIn(SharedBytes text, int d)
        : ProgramModel(text, d, testing_support::AskedPlan(kLayout, text->size(), d, kAsked)) {}
};
using AllNodes = ProgramModelIn<ciarlotto::ModelLayout::kAllNodes>;
using IndexAndNodes = ProgramModelIn<ciarlotto::ModelLayout::kIndexAndNodes>;
using IndexAndMarks = ProgramModelIn<ciarlotto::ModelLayout::kIndexAndMarks>;
using WholeGraphLayout = ProgramModelIn<ciarlotto::ModelLayout::kWholeGraph>;
// The program's model with room for a few nodes only, beside the table that finds them: the rest
// is drawn from the index.
class ProgramModelWithFewNodes : public ProgramModel {
  public:
    ProgramModelWithFewNodes(SharedBytes text, int d) : ProgramModel(text, d, FewNodes(*text, d)) {}

  private:
    static ciarlotto::ModelPlan FewNodes(std::string_view text, int d) {
        ciarlotto::ModelPlan plan = ciarlotto::PlanModel(text, d, 0);
        plan.NodeBytes = (64 + 4) << 10;
        return plan;
    }
};
// The index with its marks, its buckets sorted ahead on other threads while the walk goes, so
// that a walk meets buckets sorted ahead, being sorted, and not yet reached.
using IndexSortingAhead = ProgramModelIn<ciarlotto::ModelLayout::kIndexAndMarks,
                                         testing_support::Asked{.SortAhead = true}>;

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

// An estimator that gives `grams` and counts how often it is asked.
struct FixedEstimate {
    ciarlotto::GramEstimate estimate;
    int* asked;
    ciarlotto::GramEstimate operator()() const {
        ++*asked;
        return estimate;
    }
};

TEST(SuccessorModelPlan, IsChosenFromTheTextTheDepthAndTheCountAlone) {
    using enum ciarlotto::ModelLayout;
    constexpr std::size_t kMB = std::size_t{1} << 20;
    constexpr std::size_t kLarge = std::size_t{4} << 20;  // all nodes at once from here
    constexpr std::size_t kFew = 1000, kMany = std::size_t{1} << 30;
    struct Case {
        std::size_t size;
        int depth;
        std::int64_t count;
        std::size_t grams;  // the estimate, where the plan asks for one
        ciarlotto::ModelLayout layout;
    };
    const Case cases[] = {
        // A short run: nodes for every context at shallow depths on a large text where its
        // grams are few, else the index, marked deeper than 4.
        {kLarge, 0, 0, kFew, kAllNodes},
        {kLarge + 4, 4, 0, kFew, kAllNodes},
        {kLarge + 4, 4, 0, kMany, kIndexAndNodes},
        {kLarge + 3, 4, 0, kFew, kIndexAndNodes},
        {kLarge, 5, 0, kFew, kIndexAndMarks},
        {1000, 2, 500, kFew, kIndexAndNodes},
        {1000, 5, 500, kFew, kIndexAndMarks},
        {32 * kMB, 6, 500, kFew, kIndexAndMarks},
        // A run long enough to repay a whole graph, from 512 KB, where its grams fit.
        {1000, 4, 1'000'000, kFew, kIndexAndNodes},
        {400'000, 6, 1'000'000, kFew, kIndexAndMarks},
        {900'000, 6, 1'000'000, kFew, kWholeGraph},
        {kMB, 2, 1'000'000, kFew, kWholeGraph},
        {kMB, 10, 1'000'000, kFew, kWholeGraph},
        {kMB, 6, 500, kFew, kIndexAndMarks},
        {100 * kMB, 4, 1'000'000, kFew, kWholeGraph},
        {100 * kMB, 3, 1'000'000, kFew, kAllNodes},
        {100 * kMB, 8, 1'000'000, kFew, kWholeGraph},
        {100 * kMB, 8, 1'000'000, kMany, kIndexAndMarks},
        {100 * kMB, 4, 1'000'000, kMany, kIndexAndNodes},
        // From 64 MB for any run, however short, where its grams fit the text's size.
        {64 * kMB, 6, 500, kFew, kWholeGraph},
        {100 * kMB, 10, 500, kFew, kWholeGraph},
        {100 * kMB, 10, 500, 100 * kMB / 16, kIndexAndMarks},
        {512 * kMB, 6, 500, kFew, kWholeGraph},
        {512 * kMB, 4, 500, kFew, kAllNodes},
        {512 * kMB, 6, 0, kFew, kIndexAndMarks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, depth " << c.depth << ", " << c.count
                                        << " characters, " << c.grams << " grams");
        int asked = 0;
        const auto plan = ciarlotto::PlanModel(c.size, c.depth, c.count,
                                               FixedEstimate{{.Grams = c.grams}, &asked});
        EXPECT_EQ(plan.Layout, c.layout);
        EXPECT_LE(asked, 1);
        // Without an extrapolated estimate nothing may be passed, and so nothing follows.
        EXPECT_EQ(plan.Fallback, nullptr);
        if (plan.Layout == kWholeGraph) {
            EXPECT_EQ(plan.Shards, c.size >= kLarge ? 64 : ciarlotto::WholeGraphShards(c.size));
            EXPECT_EQ(plan.ExpectedGrams, asked == 1 ? c.grams : 0);
        }
    }
    // A text too small to hold more grams than a layout may take is not estimated, up to depth 4:
    // deeper, a text of more distinct grams than half its positions walks as fast through the
    // marked index, in a tenth of the memory.
    int asked = 0;
    ciarlotto::PlanModel(kMB, 4, 1'000'000, FixedEstimate{{.Grams = kMany}, &asked});
    EXPECT_EQ(asked, 0);
    const auto manyContexts = FixedEstimate{{.Grams = kMB * 3 / 4}, &asked};
    EXPECT_EQ(ciarlotto::PlanModel(kMB, 10, 1'000'000, manyContexts).Layout, kIndexAndMarks);
    EXPECT_EQ(ciarlotto::PlanModel(kMB, 4, 1'000'000, manyContexts).Layout, kWholeGraph);
    // An index sorts its buckets ahead where a run would spend longer sorting those it meets:
    // beyond a first few thousand characters on a text of millions of positions.
    const auto never = FixedEstimate{{.Grams = kMany}, &asked};
    EXPECT_TRUE(ciarlotto::PlanModel(100 * kMB, 6, 30'000, never).SortAhead);
    EXPECT_FALSE(ciarlotto::PlanModel(100 * kMB, 6, 5'000, never).SortAhead);
    EXPECT_FALSE(ciarlotto::PlanModel(100 * kMB, 6, 500, never).SortAhead);
    EXPECT_FALSE(ciarlotto::PlanModel(kMB / 4, 6, 1'000'000, never).SortAhead);
    // A layout asked for holds the model: all nodes at once only up to depth 4.
    for (const auto layout : {kAllNodes, kIndexAndNodes, kIndexAndMarks, kWholeGraph}) {
        for (const int d : {0, 4, 5}) {
            const auto plan = ciarlotto::PlanOfLayout(layout, 100, d);
            EXPECT_EQ(plan.Layout, layout == kAllNodes && d > 4 ? kIndexAndNodes : layout);
        }
    }
}

TEST(SuccessorModelPlan, AModelKeptServesARunWhereANewOneWouldBeNoBetter) {
    using enum ciarlotto::ModelLayout;
    const auto plan = [](ciarlotto::ModelLayout layout, bool sortAhead = false) {
        ciarlotto::ModelPlan p = ciarlotto::PlanOfLayout(layout, 1000, 4);
        p.SortAhead = sortAhead;
        return p;
    };
    struct Case {
        ciarlotto::ModelPlan built, wanted;
        bool serves;
    };
    const Case cases[] = {
        {plan(kWholeGraph), plan(kIndexAndMarks, true), true},
        {plan(kAllNodes), plan(kWholeGraph), true},
        {plan(kIndexAndMarks), plan(kIndexAndMarks), true},
        {plan(kIndexAndMarks, true), plan(kIndexAndMarks), true},
        {plan(kIndexAndMarks), plan(kIndexAndMarks, true), false},
        {plan(kIndexAndMarks), plan(kWholeGraph), false},
        {plan(kIndexAndNodes), plan(kAllNodes), false},
    };
    for (const auto& [built, wanted, serves] : cases) {
        EXPECT_EQ(ciarlotto::Serves(built, wanted), serves)
            << ciarlotto::LayoutName(built.Layout) << " " << built.SortAhead << " for "
            << ciarlotto::LayoutName(wanted.Layout) << " " << wanted.SortAhead;
    }
}

TEST(SuccessorModelPlan, WhereTheEstimateIsExtrapolatedNamesWhatFollows) {
    using enum ciarlotto::ModelLayout;
    constexpr std::size_t kMB = std::size_t{1} << 20;
    int asked = 0;
    const ciarlotto::GramEstimate few{.Grams = 1000, .Extrapolated = true};
    const auto whole = ciarlotto::PlanModel(100 * kMB, 8, 1'000'000, FixedEstimate{few, &asked});
    ASSERT_EQ(whole.Layout, kWholeGraph);
    ASSERT_NE(whole.Fallback, nullptr);
    EXPECT_EQ(whole.Fallback->Layout, kIndexAndMarks);
    EXPECT_GT(whole.TableBytes, 0u);
    const auto nodes = ciarlotto::PlanModel(512 * kMB, 3, 500, FixedEstimate{few, &asked});
    ASSERT_EQ(nodes.Layout, kAllNodes);
    ASSERT_NE(nodes.Fallback, nullptr);
    EXPECT_EQ(nodes.Fallback->Layout, kIndexAndNodes);
    EXPECT_GT(nodes.GramLimit, 0u);
}

// The first core this thread may run on, for the time of a scope: what the engine reads of the
// machine is then one core.
class OnOneCore {
  public:
    OnOneCore() {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneCore() { sched_setaffinity(0, sizeof all_, &all_); }

  private:
    cpu_set_t all_;
};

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

// The program's model for a run of `count` characters in each case takes the case's layout and
// agrees with the suffix array at random contexts and, on `words`, along walks.
void ExpectLayoutsAgree(const std::vector<LayoutCase>& cases, const TextWithATail& words,
                        std::int64_t count, RandomSource& random) {
    for (const auto& [bytes, d, layout] : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << d);
        ProgramModel model(bytes, d, count);
        EXPECT_EQ(model.Layout(), layout);
        SuffixArray oracle(bytes, d);
        ExpectSameAtRandom(model, oracle, *bytes, d, 300, random);
        if (bytes != words.bytes) continue;
        ExpectSameWalk(model, oracle, *bytes, d, 5000, 1);
        ExpectSameWalk(model, oracle, *bytes, d, 1000, 3, words.tailStart);
    }
}

TEST(SuccessorModelForALongRun, IsAWholeGraphWhereItsGramsFitElseTheShortRunsLayout) {
    // Words repeat their grams: the graph fits its budget (64 MB on a text this small) at depths
    // where few contexts have one successor. Deeper, and on bytes at random, which give a gram
    // for almost every position, the marked index takes the one successor of most contexts from
    // the text as fast, as the estimate tells before anything is built.
    using enum ciarlotto::ModelLayout;
    const TextWithATail words = WordsWithATail(1'500'000);
    RandomSource random(5);
    ExpectLayoutsAgree({{words.bytes, 3, kWholeGraph},
                        {words.bytes, 4, kWholeGraph},
                        {words.bytes, 10, kIndexAndMarks},
                        {Noise(1'500'000, 5), 6, kIndexAndMarks}},
                       words, 1'000'000, random);
}

TEST(SuccessorModelPlan, IsTheSameAndTakesTheSameMemoryOnOneCoreAsOnAll) {
    // The machine carries the plan out, quicker on more cores, and decides nothing: the same
    // layout, the same tables, the same bytes. A whole graph that passes the limit of an
    // extrapolated estimate gives way to its fallback the same way too.
    using enum ciarlotto::ModelLayout;
    const TextWithATail words = WordsWithATail(4'500'000);
    const SharedBytes noise = Noise(3'000'000, 7);
    struct Case {
        SharedBytes bytes;
        int d;
        std::int64_t count;
    };
    const Case cases[] = {{words.bytes, 2, 0},
                          {words.bytes, 4, 0},
                          {words.bytes, 4, 1'000'000},
                          {words.bytes, 8, 30'000},
                          {words.bytes, 8, 1'000'000},
                          {noise, 6, 1'000'000},
                          {noise, 2, 0}};
    for (const auto& [bytes, d, count] : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << d << ", " << count << " characters");
        std::optional<ciarlotto::ModelPlan> plan;
        std::unique_ptr<ciarlotto::SuccessorModel> alone;
        {
            const OnOneCore one;
            plan = ciarlotto::PlanModel(*bytes, d, count);
            alone = ciarlotto::BuildModel(bytes, d, *plan);
        }
        const auto shared = ciarlotto::PlanModel(*bytes, d, count);
        EXPECT_EQ(shared.Layout, plan->Layout);
        EXPECT_EQ(shared.Shards, plan->Shards);
        EXPECT_EQ(shared.ExpectedGrams, plan->ExpectedGrams);
        EXPECT_EQ(shared.TableBytes, plan->TableBytes);
        EXPECT_EQ(shared.Stretches, plan->Stretches);
        EXPECT_EQ(shared.NodeBytes, plan->NodeBytes);
        EXPECT_EQ(shared.SortAhead, plan->SortAhead);
        const auto model = ciarlotto::BuildModel(bytes, d, shared);
        EXPECT_EQ(model->Layout(), alone->Layout());
        EXPECT_EQ(model->Bytes(), alone->Bytes());
    }
    // An estimate extrapolated far below the grams of bytes at random: the whole graph passes
    // its limit while counting them, and the index follows, however many threads count.
    ciarlotto::ModelPlan under = ciarlotto::PlanModel(noise->size(), 6, 1'000'000, [] {
        return ciarlotto::GramEstimate{1000, true};
    });
    under.TableBytes = std::size_t{8} << 20;
    ASSERT_EQ(under.Layout, kWholeGraph);
    ASSERT_NE(under.Fallback, nullptr);
    std::unique_ptr<ciarlotto::SuccessorModel> alone;
    {
        const OnOneCore one;
        alone = ciarlotto::BuildModel(noise, 6, under);
    }
    const auto model = ciarlotto::BuildModel(noise, 6, under);
    EXPECT_EQ(alone->Layout(), under.Fallback->Layout);
    EXPECT_EQ(model->Layout(), under.Fallback->Layout);
    EXPECT_EQ(model->Bytes(), alone->Bytes());
    SuffixArray oracle(noise, 6);
    RandomSource random(9);
    ProgramModel followed(noise, 6, under);
    ExpectSameAtRandom(followed, oracle, *noise, 6, 300, random);
}

TEST(SuccessorModelBuild, RaisesItsShareToTheEndWhateverWayItTakes) {
    // Watched from another thread as a window watches it: it never goes back, also where a
    // whole graph passes its limit part-way and its fallback is built instead, and ends at (or,
    // for all nodes at once, near) the whole.
    using enum ciarlotto::ModelLayout;
    const TextWithATail words = WordsWithATail(1'500'000);
    const SharedBytes noise = Noise(3'000'000, 5);
    ciarlotto::ModelPlan passing = ciarlotto::PlanModel(noise->size(), 6, 1'000'000, [] {
        return ciarlotto::GramEstimate{1000, true};
    });
    passing.TableBytes = std::size_t{8} << 20;
    struct Case {
        SharedBytes bytes;
        int d;
        ciarlotto::ModelPlan plan;
        ciarlotto::ModelLayout layout;
        std::uint32_t least;
    };
    const Case cases[] = {
        {words.bytes, 6, ciarlotto::PlanModel(*words.bytes, 6, 1'000'000), kWholeGraph, 1000},
        {words.bytes, 2, ciarlotto::PlanOfLayout(kAllNodes, words.bytes->size(), 2), kAllNodes,
         900},
        {words.bytes, 6, ciarlotto::PlanModel(*words.bytes, 6, 0), kIndexAndMarks, 1000},
        {noise, 6, passing, kIndexAndMarks, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.d);
        ciarlotto::WorkShare share;
        std::atomic<bool> built{false};
        std::vector<std::uint32_t> seen;
        std::thread watcher([&] {
            while (!built) {
                seen.push_back(ciarlotto::ShareDone(share));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        const auto model = ciarlotto::BuildModel(c.bytes, c.d, c.plan, nullptr, &share);
        built = true;
        watcher.join();
        EXPECT_EQ(model->Layout(), c.layout);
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
        ProgramModel model(
            words.bytes, d,
            testing_support::AskedPlan(ciarlotto::ModelLayout::kIndexAndMarks, words.bytes->size(),
                                       d, {.IndexAsLarge = false, .SortAhead = true}));
        SuffixArray oracle(words.bytes, d);
        ExpectSameWalk(model, oracle, *words.bytes, d, 20000, 7);
        ExpectSameWalk(model, oracle, *words.bytes, d, 1000, 9, words.tailStart);
    }
    ciarlotto::ModelPlan plan = ciarlotto::PlanModel(*words.bytes, 6, 0);
    plan.SortAhead = true;
    for (int i = 0; i < 3; ++i) ciarlotto::BuildModel(words.bytes, 6, plan);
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
                       words, 0, random);
    // For a long run at depth 4 a whole graph; bytes at random have too many grams for its
    // tables and for all nodes at once (as an estimate tells before they are counted), and get
    // the index.
    ExpectLayoutsAgree({{words.bytes, 4, kWholeGraph}, {noise, 4, kIndexAndNodes}}, words,
                       1'000'000, random);
}

}  // namespace
