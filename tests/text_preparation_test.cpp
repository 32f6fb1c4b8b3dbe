/*
 * Runs a table of inputs, pass switches and exact expected bytes through one parameterised test,
 * then checks separately whether the result is the loaded string itself or a new one.
 */
#include <gtest/gtest.h>

#include "engine/ciarlotto.h"

namespace {

using ciarlotto::MakeLoadedText;
using ciarlotto::PreparationOptions;
using ciarlotto::PrepareText;

struct PreparationCase {
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // and underscores.
    const char* name;
    // A std::string can hold a zero byte, provided the case gives the length, as the last row does
    // with 4.
    std::string input;
    // In order: drop brackets and double quotes, keep just ASCII letters and spaces, lower ASCII
    // capitals.
    PreparationOptions options;
    std::string expected;
};

class PrepareTextCases : public testing::TestWithParam<PreparationCase> {};

TEST_P(PrepareTextCases, AppliesPassesInOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(*PrepareText(MakeLoadedText(c.input), c.options), c.expected);
}

// C9 is a capital in Windows-1252, yet folding must leave it: Z becomes z, C9 stays.
const std::string kMixed = "Ab [c] (d) {e} <f> \"g\" 'h' 9,\r\nZ\xE0\xC9\t.";

INSTANTIATE_TEST_SUITE_P(
    Table, PrepareTextCases,
    testing::Values(
        PreparationCase{"none", kMixed, {}, kMixed},
        PreparationCase{"empty", "", {true, true, true}, ""},
        PreparationCase{
            "brackets", kMixed, {true, false, false}, "Ab c d e f g 'h' 9,\r\nZ\xE0\xC9\t."},
        PreparationCase{"only_brackets_and_quotes", "[](){}<>\"\"", {true, false, false}, ""},
        // Line breaks vanish with nothing in their place, so words of two lines run together.
        PreparationCase{
            "letters", "one\r\ntwo, l'a 3\xE8z\tX", {false, true, false}, "onetwo la zX"},
        PreparationCase{"fold",
                        kMixed,
                        {false, false, true},
                        "ab [c] (d) {e} <f> \"g\" 'h' 9,\r\nz\xE0\xC9\t."},
        PreparationCase{
            "letters_fold", "Hello, World! \xC0Z@[`{", {false, true, true}, "hello world z"},
        PreparationCase{"all", "\"Ciao\" (Mondo)\r\n", {true, true, true}, "ciao mondo"},
        PreparationCase{"bytes_0_and_255",
                        std::string("a\0\xFF"
                                    "B",
                                    4),
                        {false, true, true},
                        "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrepareText, SharesTheLoadedBytesWhenNothingChanges) {
    const auto loaded = MakeLoadedText("some text");
    // Compares addresses, not characters.
    EXPECT_EQ(PrepareText(loaded, {}), loaded.InTesto);
    // Folding alters no byte of this lower-case text, yet a new string is expected.
    EXPECT_NE(PrepareText(loaded, {false, false, true}), loaded.InTesto);
    EXPECT_EQ(*loaded.InTesto, "some text");  // the loaded text itself never changes
}

}  // namespace
