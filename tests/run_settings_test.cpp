/*
 * Pins down how the typed depth and count are read and what the user is told when they cannot be
 * used. One table feeds the same text to both parsers, because they differ on purpose: depth takes
 * only plain digits up to 255, while count also takes a sign and a fraction. The remaining tests
 * fix the wording of the messages.
 */
#include <gtest/gtest.h>

#include "engine/run/run_settings.h"

namespace {

// One input with the result expected from each parser; std::nullopt means that the parser refuses
// the text.
struct NumberCase {
    std::string text;
    std::optional<int> depth;
    std::optional<std::int64_t> count;
};

TEST(RunSettings, ReadsAWholeDepthAndADecimalCount) {
    // About a million zeros, so that neither a length limit nor an overflowing digit counter can
    // pass: leading zeros must not change the value, and a stray x at the very end must still be
    // found.
    const std::string zeros(1 << 20, '0');
    const std::vector<NumberCase> cases = {
        {"4", 4, 4},
        {"  12\t", 12, 12},
        {"0", 0, 0},
        {"007", 7, 7},
        {"255", 255, 255},
        {"256", std::nullopt, 256},
        {"2147483647", std::nullopt, 2147483647},
        {"2147483647.99", std::nullopt, 2147483647},
        {"2147483648", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
        // A count compares with a whole step number as its whole part does; below 1, as 0.
        {"10.5", std::nullopt, 10},
        {"10,5", std::nullopt, 10},
        {" 4.0 ", std::nullopt, 4},
        {"+4", std::nullopt, 4},
        {"-5", std::nullopt, 0},
        {"-0.5", std::nullopt, 0},
        {"-99999999999", std::nullopt, 0},
        {"0.999", std::nullopt, 0},
        // One to three digits, a separator and three digits may be a thousands separator.
        {"1.000", std::nullopt, std::nullopt},
        {"4,500", std::nullopt, std::nullopt},
        {" 999.999\t", std::nullopt, std::nullopt},
        {"-1.000", std::nullopt, std::nullopt},
        {"+12,345", std::nullopt, std::nullopt},
        {"0.500", std::nullopt, 0},  // no thousands are written with a leading 0
        {"1234.567", std::nullopt, 1234},
        {"1.0000", std::nullopt, 1},
        {"1.00", std::nullopt, 1},
        // Refused by both.
        {"", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-4", std::nullopt, std::nullopt},
        {"- 4", std::nullopt, std::nullopt},
        {"4.", std::nullopt, std::nullopt},
        {".5", std::nullopt, std::nullopt},
        {"4.5.0", std::nullopt, std::nullopt},
        {"1.000,5", std::nullopt, std::nullopt},  // a thousands separator
        {"1 000", std::nullopt, std::nullopt},
        {"1'000", std::nullopt, std::nullopt},
        {"1e2", std::nullopt, std::nullopt},
        {"1E2", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"4 4", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"\xEF\xBC\x94", std::nullopt, std::nullopt},  // a full-width digit four
        {std::string(10000, '9'), std::nullopt, std::nullopt},
        // Long texts are read whole.
        {std::string(9999, '0') + "5", 5, 5},
        {zeros + "500", std::nullopt, 500},
        {"500." + zeros, std::nullopt, 500},
        {zeros + "500x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The failure message quotes only the first 20 characters, since some texts run to over a
        // million.
        EXPECT_EQ(ciarlotto::ParseDepth(c.text), c.depth) << '"' << c.text.substr(0, 20) << '"';
        EXPECT_EQ(ciarlotto::ParseCount(c.text), c.count) << '"' << c.text.substr(0, 20) << '"';
    }
}

TEST(RunSettings, ARefusedCountSaysWhatToWrite) {
    // These texts have two readings, 1.000 being either one or one thousand, so the message must
    // ask for a number without separators. Surrounding blanks and a sign do not change that.
    for (const char* ambiguous : {"1.000", "4,500", " -999.999 "}) {
        EXPECT_TRUE(ciarlotto::IsAmbiguousCount(ambiguous)) << ambiguous;
        EXPECT_NE(ciarlotto::BadCountMessage(ambiguous).find("senza separatori"), std::string::npos)
            << ambiguous;
    }
    // The message depends on the text alone: 0.500 and 10.5 are counts ParseCount accepts, yet
    // they still get the general wording here. 1.000,5 gets it too, as its two separators leave
    // only the thousands reading.
    for (const char* other : {"abc", "1.000,5", "1e3", "0.500", "10.5", ""}) {
        EXPECT_FALSE(ciarlotto::IsAmbiguousCount(other)) << other;
        // Fractions are read, so the number asked for need not be whole.
        EXPECT_EQ(ciarlotto::BadCountMessage(other),
                  "Numero di caratteri non valido: scrivere un numero da 0 a 2147483647.");
    }
}

TEST(RunSettings, NoSeedMessageCountsInTheSingularForOne) {
    // The number shown is the argument plus one, so 0 is the only argument tested that needs the
    // singular. Searching for the number, noun and colon together catches a wrong ending as well
    // as a wrong number.
    EXPECT_NE(ciarlotto::NoSeedMessage(0).find("almeno 1 carattere:"), std::string::npos);
    EXPECT_NE(ciarlotto::NoSeedMessage(1).find("almeno 2 caratteri:"), std::string::npos);
}

}  // namespace
