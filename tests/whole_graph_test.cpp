// The whole transition graph against the word-for-word scan: the counts of every context of
// small crafted texts with either kind of key, and walks from the same random sequence giving the
// same codes as the scan and as the program's model.

#include "engine/model/whole_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "engine/ciarlotto.h"
#include "engine/model/model_plan.h"
#include "engine/model/successor_model.h"
#include "testing/corpus.h"
#include "testing/reference_model.h"
#include "testing/word_text.h"

namespace {

using ciarlotto::kDeadEnd;
using ciarlotto::RandomSource;
using ciarlotto::SharedBytes;
using ciarlotto::WholeGraph;

SharedBytes Bytes(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

std::string EveryByte() {
    std::string text;
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 256; ++c) {
            text.push_back(static_cast<char>((c * (2 * round + 1) + round) & 0xFF));
            if (c % 7 == round) text.push_back(' ');
        }
    }
    return text;
}

struct Text {
    const char* name;
    std::string bytes;
};

// Texts where the edge cases live: contexts whose only occurrence ends the text, a context that
// ends it and occurs elsewhere too, runs of one character, NULs and 0xFF, and every byte.
const Text kTexts[] = {
    {"four a, a space, b", "aaaa b"},
    {"ends in a unique context", "the cat sat on the mat zq"},
    {"ends in a context met before", "abcab ab cab"},
    {"one character over and over", std::string(40, 'x')},
    {"nul and ff", std::string("\0\xFF\0 \xFF\xFF\0\0 a\0\xFF", 12)},
    {"every byte", EveryByte()},
    {"words", testing_support::WordText(3000)},
    {"short", "ab c"},
};

// Depths at and around the changes of key (8 and 16 characters a context or a gram), and deeper.
const int kDepths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 20};

TEST(WholeGraph, CountsOfEveryContextAgreeWithTheScan) {
    for (const Text& text : kTexts) {
        for (const int d : kDepths) {
            for (const auto& [threads, packed] :
                 {std::pair{1, false}, {3, true}, {8, false}, {8, true}}) {
                SCOPED_TRACE(testing::Message() << text.name << ", depth " << d << ", " << threads
                                                << " threads, packed " << packed);
                const WholeGraph graph(Bytes(text.bytes), d,
                                       {.PackedKeys = packed, .Threads = threads});
                const auto length = static_cast<std::size_t>(d);
                std::set<std::string> contexts;
                for (std::size_t i = 0; i + length <= text.bytes.size(); ++i) {
                    contexts.insert(text.bytes.substr(i, length));
                }
                for (const char c : {'\xFF', '\0', 'q'}) contexts.insert(std::string(length, c));
                std::size_t nodes = 0;
                for (const std::string& context : contexts) {
                    const auto expected = reference::CountSuccessors(text.bytes, d, context);
                    const WholeGraph::Node node = graph.NodeOf(context);
                    ASSERT_EQ(node == WholeGraph::kNoNode, expected.T == 0) << context;
                    const auto counts = graph.Counts(node);
                    ASSERT_EQ(counts.T, expected.T) << context;
                    ASSERT_EQ(counts.Counter, expected.Counter) << context;
                    nodes += node != WholeGraph::kNoNode;
                }
                EXPECT_EQ(graph.Figures().nodes, nodes);
                EXPECT_EQ(graph.NodeOf(std::string(length + 1, 'a')), WholeGraph::kNoNode);
            }
        }
    }
}

// `steps` draws through the graph and through the program's model from the same random
// sequence, with the restarts of a run, and through the scan too when `scan`: all must give the
// same codes. How many restarts the walk met.
int ExpectSameWalk(const std::string& text, int d, int threads, int steps, std::uint64_t seed,
                   bool scan) {
    SCOPED_TRACE(testing::Message() << "depth " << d << ", seed " << seed);
    const SharedBytes bytes = Bytes(text);
    const WholeGraph graph(bytes, d, {.PackedKeys = d % 2 == 0, .Threads = threads});
    const auto model = ciarlotto::BuildModel(bytes, d, std::int64_t{0});
    ciarlotto::ModelCursor cursor;
    RandomSource ours(seed), scanned(seed), program(seed);
    const std::int64_t start = ciarlotto::ChooseSeedStart(text, d, ours);
    ciarlotto::ChooseSeedStart(text, d, scanned);
    ciarlotto::ChooseSeedStart(text, d, program);
    const auto length = static_cast<std::size_t>(d);
    std::string out = text.substr(static_cast<std::size_t>(start - 1), length);
    WholeGraph::Node node = graph.NodeOf(out);
    int restarts = 0;
    for (int step = 0; step < steps; ++step) {
        const std::string_view context = std::string_view(out).substr(out.size() - length);
        const int expected = ciarlotto::PickSuccessor(*model, context, cursor, program);
        if (scan) {
            EXPECT_EQ(
                reference::PickSuccessor(reference::CountSuccessors(text, d, context), scanned),
                expected)
                << "step " << step;
        }
        const int drawn = graph.Draw(node, ours);
        if (drawn != expected) {
            ADD_FAILURE() << "step " << step << ": " << drawn << " for " << expected;
            return restarts;
        }
        if (drawn == kDeadEnd) {
            const auto restart = ciarlotto::RestartFromSeed(text, d, ours);
            if (scan) ciarlotto::RestartFromSeed(text, d, scanned);
            ciarlotto::RestartFromSeed(text, d, program);
            out.append(restart.Seed);
            out.push_back(static_cast<char>(restart.Successor));
            node = graph.NodeOf(std::string_view(out).substr(out.size() - length));
            cursor = {};
            ++restarts;
        } else {
            out.push_back(static_cast<char>(drawn));
        }
    }
    return restarts;
}

TEST(WholeGraph, WalksDrawAsTheScanAndTheProgramsModel) {
    const std::string words = testing_support::WordText(4000);
    for (const int d : kDepths) {
        ExpectSameWalk(words, d, 4, 3000, 5 + static_cast<std::uint64_t>(d), true);
    }
}

TEST(WholeGraph, WalksThroughDeadEndsRestartAsTheScan) {
    // Every walk that reaches "zq" meets a dead end there and restarts.
    const std::string text = "a cat sat on a mat, a rat sat on a hat. zq";
    for (const int d : {1, 2, 3, 5, 9, 16, 17}) {
        EXPECT_GT(ExpectSameWalk(text, d, 3, 3000, 11, true), 0) << "depth " << d;
    }
}

TEST(WholeGraphCorpus, WalksOnTheCorpusDrawAsTheProgramsModel) {
    CORPUS_OR_SKIP(text, "divina_commedia.txt");
    for (const int d : {2, 6, 10}) ExpectSameWalk(text, d, 0, 200000, 3, false);
}

TEST(WholeGraph, GivesUpWhenCancelled) {
    const ciarlotto::CancelFlag set{true};
    EXPECT_THROW(WholeGraph(Bytes("a b c"), 1, {}, &set), ciarlotto::Cancelled);

    // Set once the threads are counting, as the build's share shows: what is left of it is far
    // longer than the next look at the flag.
    const std::string words = testing_support::WordText(std::size_t{1} << 20);
    std::string text;
    for (int copy = 0; copy < 24; ++copy) text += words;
    const SharedBytes large = Bytes(std::move(text));
    ciarlotto::CancelFlag cancel{false};
    ciarlotto::WorkShare share;
    std::jthread stopper([&](std::stop_token stop) {
        while (ciarlotto::ShareDone(share) == 0 && !stop.stop_requested())
            std::this_thread::yield();
        cancel = true;
    });
    EXPECT_THROW(WholeGraph(large, 10, {}, &cancel, &share), ciarlotto::Cancelled);
}

TEST(WholeGraph, IsTheSameGraphAndPassesItsLimitAlikeOnAnyThreads) {
    // The shards fix the tables: the graph takes the same memory, and a limit is passed or not,
    // whatever the threads that build it; a limit it keeps within, any larger one keeps too.
    const SharedBytes text = Bytes(testing_support::WordText(1 << 18));
    for (const int d : {3, 8, 12}) {
        SCOPED_TRACE(testing::Message() << "depth " << d);
        const WholeGraph one(text, d, {.Threads = 1});
        std::size_t least = 0;  // the smallest limit it kept within
        for (const std::size_t limit : {std::size_t{64} << 10, std::size_t{1} << 20,
                                        std::size_t{4} << 20, std::size_t{64} << 20}) {
            std::vector<bool> passed;
            for (const int threads : {1, 2, 5, 8}) {
                try {
                    const WholeGraph graph(text, d, {.ByteLimit = limit, .Threads = threads});
                    EXPECT_EQ(graph.Bytes(), one.Bytes()) << threads << " threads";
                    EXPECT_EQ(graph.Figures().edges, one.Figures().edges);
                    passed.push_back(false);
                } catch (const ciarlotto::LimitPassed&) {
                    passed.push_back(true);
                }
            }
            EXPECT_TRUE(std::adjacent_find(passed.begin(), passed.end(), std::not_equal_to<>()) ==
                        passed.end())
                << "limit " << limit;
            if (!passed.front() && least == 0) least = limit;
            EXPECT_TRUE(least == 0 || !passed.front())
                << "kept within a smaller limit than " << limit;
        }
        EXPECT_NE(least, 0u);
    }
}

}  // namespace
