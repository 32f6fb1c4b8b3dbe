// The estimate of how many distinct grams a text holds against the exact count, whole and from a
// sample of it, on texts with few grams (counted from the registers left empty) and many.

#include "engine/model/gram_estimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/support/random_source.h"
#include "testing/word_text.h"

namespace {

std::size_t ExactDistinct(std::string_view text, std::size_t length, std::size_t from = 0,
                          std::size_t to = std::string_view::npos) {
    std::unordered_set<std::string_view> grams;
    to = std::min(to, text.size() >= length ? text.size() - length + 1 : 0);
    for (std::size_t p = from; p < to; ++p) grams.insert(text.substr(p, length));
    return grams.size();
}

std::string RandomBytes(std::size_t size, std::uint64_t seed) {
    ciarlotto::RandomSource random(seed);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random.NextPosition(256) - 1);
    return text;
}

TEST(GramEstimate, IsWithinAFewPercentOfTheExactCount) {
    const std::string words = testing_support::WordText(200'000);
    const std::string noise = RandomBytes(300'000, 3);
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t length;
    };
    // Lengths either side of 8 characters, where a gram stops being its own hash.
    const Case cases[] = {{"words", words, 1}, {"words", words, 3},  {"words", words, 5},
                          {"words", words, 8}, {"words", words, 9},  {"words", words, 11},
                          {"noise", noise, 1}, {"noise", noise, 2},  {"noise", noise, 3},
                          {"noise", noise, 8}, {"noise", noise, 12}, {"one", "aaaaaaaa", 3}};
    for (const auto& [name, text, length] : cases) {
        const auto exact = static_cast<double>(ExactDistinct(text, length));
        const auto estimate = static_cast<double>(ciarlotto::EstimateDistinctGrams(text, length));
        EXPECT_NEAR(estimate, exact, 0.04 * exact + 1) << name << ", length " << length;
    }
}

TEST(GramEstimate, OfASampleCountsItsStretchesAlone) {
    // Every gram of random bytes 8 long is distinct: a sample holds as many as its positions.
    const std::string noise = RandomBytes(4'000'000, 5);
    for (const std::size_t sample : {std::size_t{64'000}, std::size_t{1'000'000}}) {
        const auto estimate =
            static_cast<double>(ciarlotto::EstimateDistinctGrams(noise, 8, sample));
        EXPECT_NEAR(estimate, static_cast<double>(sample), 0.04 * static_cast<double>(sample));
    }
    // A text of two halves, the second a copy of the first: each gram is met twice and counted
    // once.
    const std::string half = RandomBytes(500'000, 7);
    const std::string twice = half + half;
    const auto estimate = static_cast<double>(ciarlotto::EstimateDistinctGrams(twice, 8));
    EXPECT_NEAR(estimate, 500'000.0, 20'000.0);
}

TEST(GramEstimate, OfATextShorterThanAGramIsNone) {
    EXPECT_EQ(ciarlotto::EstimateDistinctGrams("", 1), 0U);
    EXPECT_EQ(ciarlotto::EstimateDistinctGrams("abc", 4), 0U);
    EXPECT_EQ(ciarlotto::EstimateDistinctGrams("abc", 3), 1U);
}

TEST(GramEstimate, GivesUpWhenCancelled) {
    const std::string noise = RandomBytes(1'000'000, 9);
    const ciarlotto::CancelFlag cancel{true};
    EXPECT_THROW(ciarlotto::EstimateDistinctGrams(noise, 5, 0, &cancel), ciarlotto::Cancelled);
}

}  // namespace
