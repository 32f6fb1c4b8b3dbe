#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/ciarlotto.h"
#include "tests/corpus.h"
#include "tests/reference_model.h"

namespace {

using ciarlotto::SuccessorIndex;

SuccessorIndex IndexOf(std::string text) {
    return SuccessorIndex(std::make_shared<const std::string>(std::move(text)));
}

// Counts and, for every R from 1 to T, the picked code agree with the literal scan and walk.
void ExpectSameAsReference(const SuccessorIndex& index, std::string_view context) {
    const auto d = static_cast<int>(context.size());
    const auto fast = ciarlotto::CountSuccessors(index, context);
    const auto slow = reference::CountSuccessors(index.Text(), d, context);
    ASSERT_EQ(fast.T, slow.T) << "d=" << d;
    ASSERT_EQ(fast.Counter, slow.Counter) << "d=" << d;
    const auto range = index.Find(context);
    ASSERT_EQ(range.T, slow.T);
    for (std::uint32_t R = 1; R <= range.T; ++R) {
        ASSERT_EQ(index.SuccessorAt(range, d, R), reference::WalkTo(slow, R)) << "R=" << R;
    }
    if (slow.T == 0) {
        EXPECT_EQ(reference::WalkTo(slow, 1), ciarlotto::kDeadEnd);
    }
}

// Every context that occurs in the text at this depth, and a few that do not, through both kinds
// of index.
void ExpectAllContextsAgree(const std::string& text, int d) {
    for (const bool oneDepth : {false, true}) {
        const auto bytes = std::make_shared<const std::string>(text);
        const auto index = oneDepth ? SuccessorIndex(bytes, d) : SuccessorIndex(bytes);
        std::set<std::string> contexts;
        for (std::size_t i = 0; i + static_cast<std::size_t>(d) <= text.size(); ++i) {
            contexts.insert(text.substr(i, static_cast<std::size_t>(d)));
        }
        contexts.insert(std::string(static_cast<std::size_t>(d), '\xFF'));
        contexts.insert(std::string(static_cast<std::size_t>(d), '\0'));
        contexts.insert(std::string(static_cast<std::size_t>(d), 'q'));
        for (const auto& context : contexts) {
            SCOPED_TRACE(testing::Message() << "context of " << d << " at text of " << text.size());
            ExpectSameAsReference(index, context);
        }
    }
}

TEST(SuccessorModel, CountsTheWorkedExample) {
    // "aaaa b", depth 1, context "a": each of the four a has a following character.
    const auto counts = ciarlotto::CountSuccessors(IndexOf("aaaa b"), "a");
    EXPECT_EQ(counts.T, 4u);
    EXPECT_EQ(counts.Counter['a'], 3u);
    EXPECT_EQ(counts.Counter[' '], 1u);
    EXPECT_EQ(counts.Counter['b'], 0u);
}

TEST(SuccessorModel, LeavesOutTheOccurrenceThatEndsTheText) {
    EXPECT_EQ(ciarlotto::CountSuccessors(IndexOf("xy abc"), "bc").T, 0u);
    const auto counts = ciarlotto::CountSuccessors(IndexOf("bcd abc"), "bc");
    EXPECT_EQ(counts.T, 1u);
    EXPECT_EQ(counts.Counter['d'], 1u);
    // Depth 0 counts every character of the text.
    EXPECT_EQ(ciarlotto::CountSuccessors(IndexOf("abca"), "").Counter['a'], 2u);
}

TEST(SuccessorModel, CraftedTextsAgreeWithTheScanAtEveryDepth) {
    std::string allBytes;
    for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
    std::string periodic;
    for (int i = 0; i < 600; ++i) periodic += "ab a";
    const std::vector<std::string> texts = {
        "a",
        "aaaa b",
        "aaaaaaaaaaaaaaaa",
        std::string("\0\0\xFF\0\xFF\xFF \0", 8),
        allBytes + allBytes + " " + allBytes,
        periodic,
        "la vita e' bella, la vita e' breve\r\nla vita e' bella\r\n",
    };
    for (const auto& text : texts) {
        for (const int d : {0, 1, 2, 3, 10, 255}) ExpectAllContextsAgree(text, d);
    }
}

TEST(SuccessorModel, RealTextsAgreeWithTheScan) {
    CORPUS_OR_SKIP(text, "divina_commedia.txt");
    const auto bytes = std::make_shared<const std::string>(text);
    const SuccessorIndex index(bytes);
    ciarlotto::RandomSource random(7);
    for (const int d : {0, 1, 2, 4, 10}) {
        const SuccessorIndex oneDepth(bytes, d);
        for (int i = 0; i < 12; ++i) {
            const auto at = static_cast<std::size_t>(
                random.NextPosition(static_cast<std::int64_t>(text.size()) - d) - 1);
            const auto context = std::string_view(text).substr(at, static_cast<std::size_t>(d));
            ExpectSameAsReference(index, context);
            ExpectSameAsReference(oneDepth, context);
        }
    }
    // The context at the very end of the text, found elsewhere or not.
    ExpectSameAsReference(index, std::string_view(text).substr(text.size() - 4));
}

// A text of words drawn with a strong bias towards the first of a made-up vocabulary, so that
// some contexts recur thousands of times and others once.
std::string WordText(std::size_t size) {
    ciarlotto::RandomSource random(11);
    std::vector<std::string> words(3000);
    for (auto& word : words) {
        const auto letters = 1 + random.NextPosition(8);
        for (std::int64_t i = 0; i < letters; ++i) {
            word.push_back(static_cast<char>('a' + random.NextPosition(26) - 1));
        }
    }
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        const double r = static_cast<double>(random.NextPosition(1 << 20)) / (1 << 20);
        text += words[static_cast<std::size_t>(r * r * r * static_cast<double>(words.size()))];
        text += random.NextPosition(12) == 1 ? "\n" : " ";
    }
    text.resize(size);
    return text;
}

TEST(SuccessorModel, ALargeTextAgreesWithTheSuffixArray) {
    // Past 4,194,304 positions the buckets of the one-depth index are split again: contexts met
    // in the text and made-up ones, and every pick of each, against the suffix array.
    const auto bytes = std::make_shared<const std::string>(WordText(4'500'000));
    const std::string_view text = *bytes;
    const SuccessorIndex all(bytes);
    ciarlotto::RandomSource random(3);
    for (const int d : {1, 4, 8, 9, 16}) {
        SCOPED_TRACE(testing::Message() << "depth " << d);
        const SuccessorIndex oneDepth(bytes, d);
        for (int i = 0; i < 300; ++i) {
            const auto at = static_cast<std::size_t>(
                random.NextPosition(static_cast<std::int64_t>(text.size()) - d) - 1);
            std::string context(text.substr(at, static_cast<std::size_t>(d)));
            if (i % 3 == 0) context.back() = static_cast<char>('a' + random.NextPosition(26) - 1);
            const auto expected = all.Find(context);
            const auto range = oneDepth.Find(context);
            ASSERT_EQ(range.T, expected.T) << context;
            // Every pick of a short range, about a thousand spread over a long one, and its end.
            const std::uint32_t stride = std::max<std::uint32_t>(1, range.T / 1000);
            for (std::uint32_t R = 1; R <= range.T;
                 R = R < range.T ? std::min(R + stride, range.T) : R + 1) {
                ASSERT_EQ(oneDepth.SuccessorAt(range, d, R), all.SuccessorAt(expected, d, R))
                    << context << " R=" << R;
            }
            ASSERT_EQ(ciarlotto::CountSuccessors(oneDepth, context).Counter,
                      ciarlotto::CountSuccessors(all, context).Counter);
        }
    }
}

TEST(SuccessorModel, PickSuccessorWalksInAscendingCodeOrder) {
    ciarlotto::SuccessorCounts counts;
    counts.Counter['a'] = 2;
    counts.Counter['c'] = 1;
    counts.T = 3;
    ciarlotto::RandomSource random(1);
    std::array<int, 256> picks{};
    for (int i = 0; i < 3000; ++i)
        ++picks[static_cast<std::size_t>(ciarlotto::PickSuccessor(counts, random))];
    EXPECT_EQ(picks['a'] + picks['c'], 3000);
    EXPECT_NEAR(picks['a'], 2000, 150);
    EXPECT_EQ(ciarlotto::PickSuccessor(ciarlotto::SuccessorCounts{}, random), ciarlotto::kDeadEnd);
}

}  // namespace
