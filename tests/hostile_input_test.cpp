// Hostile box texts and files through the headless host: each gets a clear refusal (one line,
// status 2, nothing on standard output) or a correct run, and none hangs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "tests/gen_runner.h"

namespace {

using testing_support::Outcome;

// The two static checks read everything from the Outcome of a finished run, so they keep no state
// between runs.
class HostileInput : public testing_support::GenRunnerTest {
  protected:
    // ExpectCorrectRun takes its numbers from the statistics on standard error. Refusals get the
    // same option, so their one line also shows that no statistics are printed beside the reason.
    Outcome RunWithStats(std::vector<std::string> args) {
        args.push_back("--stats");
        return Run(args);
    }

    // A run that went through: the output is as long as the count says, and the count is the
    // target (or the depth) plus the depth for every restart.
    static void ExpectCorrectRun(const Outcome& o, long long target, long long depth) {
        ASSERT_EQ(o.status, 0) << o.err;
        // The counters start at -1, which no output length can equal, so a count that was not
        // parsed fails the first comparison below.
        long long count = -1, restarts = -1;
        std::sscanf(o.err.c_str() + o.err.find("restarts="), "restarts=%lld count=%lld", &restarts,
                    &count);
        EXPECT_EQ(static_cast<long long>(o.out.size()), count);
        // With target 500 and depth 4, a run without restarts gives 500 and one with two restarts
        // gives 508. With target 0 and depth 2 the depth wins and the count is 2.
        EXPECT_EQ(count, std::max(target, depth) + depth * restarts);
    }

    static void ExpectRefusal(const Outcome& o, const std::string& reason) {
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find(reason), std::string::npos) << o.err;
    }
};

const std::string kSample = "nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura";
const std::string kBadDepth = "write a whole number from 0 to 255";
const std::string kBadCount = "write a number from 0 to 2147483647";

// Stops at "char" because it is looked for as a part of the message. NoSeed(4) asks for "at least
// 5 char": the depth itself and one character to follow it.
std::string NoSeed(int depth) {
    return "the text has no space followed by at least " + std::to_string(depth + 1) + " char";
}

TEST_F(HostileInput, BoxTexts) {
    const auto file = Write("sample.txt", kSample);
    // Ten thousand digits overflow every integer type, so the parser must refuse by range or
    // length and not wrap round to a small number.
    const std::string longText(10000, '7');
    for (const std::string& bad :
         {std::string(), std::string(" "), std::string("abc"), std::string("-1"),
          std::string("256"), std::string("4.5"), std::string("1e2"), std::string("0x10"),
          std::string("99999999999"), longText}) {
        SCOPED_TRACE(bad.substr(0, 12));
        ExpectRefusal(RunWithStats({"--depth", bad, file.string()}), kBadDepth);
        if (bad != "256" && bad != "-1" && bad != "4.5")  // counts: 256, 0 and 4
            ExpectRefusal(RunWithStats({"--count", bad, file.string()}), kBadCount);
    }
    // One more than the greatest count allowed.
    ExpectRefusal(RunWithStats({"--count", "2147483648", file.string()}), kBadCount);
    ExpectRefusal(RunWithStats({"--count", " 1.000 ", file.string()}), "without separators");
    // Blanks around a number are accepted, and a count of 0 still writes the 2 characters of the
    // depth.
    ExpectCorrectRun(RunWithStats({"--depth", " 2 ", "--count", "0", file.string()}), 0, 2);
}

TEST_F(HostileInput, Files) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    const std::string noSeed = NoSeed(4);
    const std::string empty = "it is empty, so there is no place to start";
    ExpectRefusal(RunWithStats({Write("empty.txt", "").string()}), empty);
    ExpectRefusal(RunWithStats({Write("one.txt", " ").string()}), noSeed);
    ExpectRefusal(RunWithStats({Write("nospace.txt", std::string(5000, 'x')).string()}), noSeed);
    ExpectRefusal(RunWithStats({Write("cr.txt", std::string(100, '\r')).string()}), noSeed);
    ExpectRefusal(RunWithStats({Write("lf.txt", std::string(100, '\n')).string()}), noSeed);
    const auto brackets = Write("brackets.txt", "[]()\"{}<> \"\"(( ))");
    ExpectRefusal(RunWithStats({"--strip-brackets", brackets.string()}), noSeed);
    ExpectCorrectRun(RunWithStats({brackets.string()}), 500, 4);
    ExpectCorrectRun(RunWithStats({Write("bytes.txt", everyByte + everyByte).string()}), 500, 4);
    ExpectCorrectRun(RunWithStats({"--letters-only", "--fold-case",
                                   Write("bytes2.txt", everyByte + everyByte).string()}),
                     500, 4);
    // A name with spaces, quotes and letters beyond ASCII, and names that are not UTF-8.
    ExpectCorrectRun(RunWithStats({Write("l'\"aria\" \xC3\xA8 bella.txt", kSample).string()}), 500,
                     4);
    ExpectCorrectRun(RunWithStats({Write("\xFF lone \xC3.txt", kSample).string()}), 500, 4);
    // Files that are no text, each refused with its own reason and without being read.
    std::filesystem::create_symlink("loop.txt", dir_ / "loop.txt");
    ExpectRefusal(RunWithStats({(dir_ / "loop.txt").string()}),
                  "too many levels of symbolic links");
    // A character device is read as a stream, as a pipe is: /dev/null is the empty text.
    std::filesystem::create_symlink("/dev/null", dir_ / "null.txt");
    ExpectRefusal(RunWithStats({(dir_ / "null.txt").string()}), empty);
    // A FIFO is read, to the end its writer gives it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.txt").c_str(), 0600), 0);
    ExpectRefusal(RunShell("{ : > fifo.txt & } && exec \"$gen\" fifo.txt"), empty);
    ASSERT_EQ(::mkfifo((dir_ / "fifo2.txt").c_str(), 0600), 0);
    ExpectRefusal(RunShell("{ printf xxxxxx > fifo2.txt & } && exec \"$gen\" fifo2.txt"), noSeed);
    ExpectRefusal(RunWithStats({(dir_ / "none.txt").string()}), "no such file or folder");
}

TEST_F(HostileInput, DepthsAgainstTheText) {
    const auto file = Write("sample.txt", kSample);
    // The sample is 68 characters long, so no space in it can have 201 after it.
    ExpectRefusal(RunWithStats({"--depth", "200", file.string()}), NoSeed(200));
    ExpectRefusal(RunWithStats({"--depth", "255", file.string()}), NoSeed(255));
    ExpectCorrectRun(RunWithStats({"--depth", "0", file.string()}), 500, 0);
    std::string longer;
    // Twenty copies of 69 characters make 1380, so many spaces have the 256 characters that depth
    // 255 needs.
    for (int i = 0; i < 20; ++i) longer += kSample + " ";
    ExpectCorrectRun(
        RunWithStats({"--depth", "255", "--count", "2000", Write("long.txt", longer).string()}),
        2000, 255);
}

TEST_F(HostileInput, TheOnlySpaceNearTheStartOfALongText) {
    // Only one place in 50 million can start a run, so a search that guessed at places would
    // hardly ever find it.
    std::string text(50'000'000, 'x');
    text[1] = ' ';
    const auto o = RunWithStats({"--count", "50", Write("big.txt", text).string()});
    ExpectCorrectRun(o, 50, 4);
    // The space is the second character and the seed begins right after it, at 3 counting from 1.
    // The blank at the end of the pattern keeps 30 or 31 from matching.
    EXPECT_NE(o.err.find("seed_start=3 "), std::string::npos) << o.err;
}

}  // namespace
