#include <gtest/gtest.h>

#include "engine/run/run_settings.h"

namespace {

struct NumberCase {
    std::string text;
    std::optional<int> depth;
    std::optional<std::int64_t> count;
};

TEST(RunSettings, ReadsAWholeDepthAndADecimalCount) {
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
        EXPECT_EQ(ciarlotto::ParseDepth(c.text), c.depth) << '"' << c.text.substr(0, 20) << '"';
        EXPECT_EQ(ciarlotto::ParseCount(c.text), c.count) << '"' << c.text.substr(0, 20) << '"';
    }
}

TEST(RunSettings, NoSeedMessageCountsInTheSingularForOne) {
    EXPECT_NE(ciarlotto::NoSeedMessage(0).find("almeno 1 carattere:"), std::string::npos);
    EXPECT_NE(ciarlotto::NoSeedMessage(1).find("almeno 2 caratteri:"), std::string::npos);
}

}  // namespace
