#include <gtest/gtest.h>

#include "engine/run_settings.h"

namespace {

struct NumberCase {
    std::string text;
    std::optional<int> depth;
    std::optional<std::int64_t> count;
};

TEST(RunSettings, ParsesWholeNumbersOnly) {
    const std::vector<NumberCase> cases = {
        {"4", 4, 4},
        {"  12\t", 12, 12},
        {"0", 0, 0},
        {"007", 7, 7},
        {"255", 255, 255},
        {"256", std::nullopt, 256},
        {"2147483647", std::nullopt, 2147483647},
        {"2147483648", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"+4", std::nullopt, std::nullopt},
        {"4.5", std::nullopt, std::nullopt},
        {"4,0", std::nullopt, std::nullopt},
        {"1e2", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"4 4", std::nullopt, std::nullopt},
        {"\xEF\xBC\x94", std::nullopt, std::nullopt},  // a full-width digit four
        {std::string(10000, '9'), std::nullopt, std::nullopt},
        {std::string(9999, '0') + "5", 5, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ciarlotto::ParseDepth(c.text), c.depth) << '"' << c.text.substr(0, 20) << '"';
        EXPECT_EQ(ciarlotto::ParseCount(c.text), c.count) << '"' << c.text.substr(0, 20) << '"';
    }
}

}  // namespace
