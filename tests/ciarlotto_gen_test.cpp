#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/gen_runner.h"

namespace {

namespace fs = std::filesystem;

using CiarlottoGen = testing_support::GenRunnerTest;

const std::string kSample =
    "nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura che la diritta via era "
    "smarrita ahi quanto a dir qual era e cosa dura esta selva selvaggia e aspra e forte.";

TEST_F(CiarlottoGen, WritesTheOutputAndItsStatistics) {
    // Wrapped around its start, so that no context runs into the end: no restarts.
    const auto file = Write("sample.txt", kSample + kSample.substr(0, 20));
    const auto shown = Run({"--random-seed", "9", "--stats", file.string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.size(), 500u);
    EXPECT_TRUE(shown.out[0] >= 'A' && shown.out[0] <= 'Z') << shown.out;
    EXPECT_NE(shown.err.find("prepared=" + std::to_string(kSample.size() + 20) + " seed_start="),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find(" steps=496 restarts=0 count=500 ms="), std::string::npos)
        << shown.err;

    const auto raw = Run({"--random-seed", "9", "--raw", file.string()});
    EXPECT_EQ(raw.out.substr(1), shown.out.substr(1));
    EXPECT_EQ(raw.out[0], shown.out[0] + 32);
    EXPECT_TRUE(raw.err.empty());

    const auto folded = Run({"--random-seed", "9", "--fold-case", "--letters-only",
                             "--strip-brackets", "--depth", " 6 ", "--count", "50", file.string()});
    EXPECT_EQ(folded.status, 0);
    EXPECT_EQ(folded.out.size(), 50u);
}

TEST_F(CiarlottoGen, RefusesWithOneLineAndStatusTwo) {
    const auto good = Write("sample.txt", kSample);
    const auto spaceless = Write("nospace.txt", "abcdefghijklmnopqrstuvwxyz");
    fs::create_directory(dir_ / "folder.txt");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.txt").c_str(), 0600), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"--depth", "abc", good.string()},
        {"--count", "2147483648", good.string()},
        {spaceless.string()},
        {(dir_ / "missing.txt").string()},
        {(dir_ / "folder.txt").string()},
        {(dir_ / "fifo.txt").string()},
        {"--bogus", good.string()},
        {},
    };
    for (const auto& args : cases) {
        const auto o = Run(args);
        EXPECT_EQ(o.status, 2) << args.size();
        EXPECT_TRUE(o.out.empty()) << args.size();
        EXPECT_FALSE(o.err.empty()) << args.size();
    }
}

TEST_F(CiarlottoGen, RefusesAFileBeyondTheLengthLimitWithoutReadingIt) {
    const fs::path big = dir_ / "big.txt";
    std::ofstream(big).put(' ');
    fs::resize_file(big, std::uintmax_t{1} << 31);  // sparse: no disk used
    const auto o = Run({big.string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("2147483647"), std::string::npos) << o.err;
}

TEST_F(CiarlottoGen, RunsOutOfMemoryWithOneLineAndStatusTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer cannot start within a small address space";
#endif
    // 50 MB of words: reading it fits in 300 MB of address space, its index for a deep context
    // does not.
    std::string text;
    text.reserve(50 << 20);
    for (std::uint32_t word = 1; text.size() < (50u << 20); ++word) {
        text += "parola" + std::to_string(word * 2654435761u % 1000) + ' ';
    }
    const auto file = Write("large.txt", text);
    const auto o = Run({"--depth", "10", file.string()}, "ulimit -v 300000");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.err, "ciarlotto-gen: not enough memory for this text and these settings\n");
}

}  // namespace
