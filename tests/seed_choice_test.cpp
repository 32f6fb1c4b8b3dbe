/*
 * Checks how a walk's starting point is picked at random: the start is the 1-based position just
 * after a space that leaves room for a seed of d characters and its successor. Fixed texts pin
 * down when such a space exists. The direct choice is then compared with a draw-until-accepted
 * loop, first draw for draw on equal seeds, then by the frequencies of its starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/ciarlotto.h"
#include "testing/reference_model.h"

namespace {

using ciarlotto::ChooseSeedStart;
using ciarlotto::RandomSource;

TEST(SeedChoice, KnowsWhenThereIsNoSeed) {
    struct Case {
        std::string text;
        int d;
        bool seed;
    };
    // A space counts only with d + 1 characters after it: "ab cd" has two, enough for d = 1 but
    // not for d = 2.
    const std::vector<Case> cases = {
        {"", 0, false},      {"abc", 0, false},  {" ", 0, false},         {" a", 0, true},
        {" ab", 1, true},    {" a", 1, false},   {"ab cd", 1, true},      {"ab cd", 2, false},
        {"abcd ", 0, false}, {"abc d", 0, true}, {"a bcdef", 255, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ciarlotto::HasSeed(c.text, c.d), c.seed) << '"' << c.text << "\" d=" << c.d;
    }
}

TEST(SeedChoice, UsesAnAcceptedFirstDrawAsTheLoopDoes) {
    const std::string text = "una volta c'era un re seduto sul sofa, ma poi   x";
    for (const int d : {0, 1, 4}) {
        int compared = 0;
        for (std::uint64_t seed = 0; seed < 2000; ++seed) {
            // A separate generator, so that looking at the first draw uses up nothing from the two
            // compared below.
            RandomSource peek(seed);
            // Draws past the last usable space are the ones the loop would repeat.
            const auto drawn = peek.NextPosition(static_cast<std::int64_t>(text.size()));
            if (drawn > static_cast<std::int64_t>(
                            text.rfind(' ', text.size() - static_cast<std::size_t>(d) - 2)) +
                            1)
                continue;
            RandomSource fast(seed), slow(seed);
            ASSERT_EQ(ChooseSeedStart(text, d, fast), reference::ChooseSeedStart(text, d, slow));
            ++compared;
        }
        // Guards against skipping nearly everything: at d = 4 draws 1 to 42 of 49 are accepted,
        // about 1714 of 2000 seeds.
        EXPECT_GT(compared, 1500);
    }
}

TEST(SeedChoice, GivesTheLoopsDistribution) {
    // Spaces at positions 3, 4 and 9 of 12; d = 2 leaves positions 1..9 usable. The loop accepts
    // draws 1..9: draws 1-3 start at 4, draw 4 at 5, draws 5-9 at 10.
    const std::string text = "ab  cdef ghi";
    const std::map<std::int64_t, double> expected = {{4, 3.0 / 9}, {5, 1.0 / 9}, {10, 5.0 / 9}};
    RandomSource random(99);
    std::map<std::int64_t, int> seen;
    constexpr int kDraws = 90000;
    for (int i = 0; i < kDraws; ++i) ++seen[ChooseSeedStart(text, 2, random)];
    // Comes before the lookups below, since seen[start] would insert a missing start.
    ASSERT_EQ(seen.size(), expected.size());
    for (const auto& [start, probability] : expected) {
        EXPECT_NEAR(seen[start], kDraws * probability, 5 * std::sqrt(kDraws * probability))
            << "start " << start;
    }
}

// Drawing until accepted would take only positions 1 and 2 of 20,000,000, about ten million draws
// per choice.
TEST(SeedChoice, ComesAtOnceWhenTheOnlySpaceIsNearTheStart) {
    std::string text(20'000'000, 'x');
    text[1] = ' ';
    RandomSource random(3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ChooseSeedStart(text, 4, random), 3);
    // A text whose only space is its first character always starts at 2.
    EXPECT_EQ(ChooseSeedStart(" abc", 1, random), 2);
    const auto restart = ciarlotto::RestartFromSeed(" abc", 1, random);
    EXPECT_EQ(restart.Seed, "a");
    EXPECT_EQ(restart.Successor, 'b');
}

}  // namespace
