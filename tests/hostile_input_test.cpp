// Hostile box texts and files through the headless host: each gets a clear refusal (one line,
// status 2, nothing on standard output) or a correct run, and none hangs.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/run_settings.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

class HostileInput : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ciarlotto-hostile-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    // Arguments go through the shell quoted, so that any text reaches the program as it is.
    static std::string Quoted(const std::string& text) {
        std::string q(1, '\'');
        for (const char c : text) {
            if (c == '\'') {
                q.append("'\\''");
            } else {
                q.push_back(c);
            }
        }
        q.push_back('\'');
        return q;
    }

    Outcome Run(const std::vector<std::string>& args) {
        std::string command = CIARLOTTO_GEN_PATH;
        for (const auto& a : args) {
            command.push_back(' ');
            command.append(Quoted(a));
        }
        command.append(" --stats 2>");
        command.append(Quoted((dir_ / "err").string()));
        Outcome o;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.out.append(buffer, got);
        const int status = ::pclose(pipe);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(dir_ / "err");
        std::ostringstream text;
        text << in.rdbuf();
        o.err = text.str();
        return o;
    }

    // A run that went through: the output is as long as the count says, and the count is the
    // target (or the depth) plus the depth for every restart.
    static void ExpectCorrectRun(const Outcome& o, long long target, long long depth) {
        ASSERT_EQ(o.status, 0) << o.err;
        long long count = -1, restarts = -1;
        std::sscanf(o.err.c_str() + o.err.find("restarts="), "restarts=%lld count=%lld", &restarts,
                    &count);
        EXPECT_EQ(static_cast<long long>(o.out.size()), count);
        EXPECT_EQ(count, std::max(target, depth) + depth * restarts);
    }

    static void ExpectRefusal(const Outcome& o, const std::string& reason) {
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find(reason), std::string::npos) << o.err;
    }

    fs::path dir_;
};

const std::string kSample = "nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura";

TEST_F(HostileInput, BoxTexts) {
    const auto file = Write("sample.txt", kSample);
    const std::string longText(10000, '7');
    for (const std::string& bad :
         {std::string(), std::string(" "), std::string("abc"), std::string("-1"),
          std::string("256"), std::string("4.5"), std::string("1e2"), std::string("0x10"),
          std::string("99999999999"), longText}) {
        SCOPED_TRACE(bad.substr(0, 12));
        ExpectRefusal(Run({"--depth", bad, file.string()}), ciarlotto::BadDepthMessage());
        if (bad != "256")
            ExpectRefusal(Run({"--count", bad, file.string()}), ciarlotto::BadCountMessage());
    }
    ExpectRefusal(Run({"--count", "2147483648", file.string()}), ciarlotto::BadCountMessage());
    ExpectCorrectRun(Run({"--depth", " 2 ", "--count", "0", file.string()}), 0, 2);
}

TEST_F(HostileInput, Files) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    const std::string noSeed = ciarlotto::NoSeedMessage(4);
    ExpectRefusal(Run({Write("empty.txt", "").string()}), noSeed);
    ExpectRefusal(Run({Write("one.txt", " ").string()}), noSeed);
    ExpectRefusal(Run({Write("nospace.txt", std::string(5000, 'x')).string()}), noSeed);
    ExpectRefusal(Run({Write("cr.txt", std::string(100, '\r')).string()}), noSeed);
    ExpectRefusal(Run({Write("lf.txt", std::string(100, '\n')).string()}), noSeed);
    const auto brackets = Write("brackets.txt", "[]()\"{}<> \"\"(( ))");
    ExpectRefusal(Run({"--strip-brackets", brackets.string()}), noSeed);
    ExpectCorrectRun(Run({brackets.string()}), 500, 4);
    ExpectCorrectRun(Run({Write("bytes.txt", everyByte + everyByte).string()}), 500, 4);
    ExpectCorrectRun(
        Run({"--letters-only", "--fold-case", Write("bytes2.txt", everyByte + everyByte).string()}),
        500, 4);
    // A name with spaces, quotes and letters beyond ASCII.
    ExpectCorrectRun(Run({Write("l'\"aria\" \xC3\xA8 bella.txt", kSample).string()}), 500, 4);
}

TEST_F(HostileInput, DepthsAgainstTheText) {
    const auto file = Write("sample.txt", kSample);
    ExpectRefusal(Run({"--depth", "200", file.string()}), ciarlotto::NoSeedMessage(200));
    ExpectRefusal(Run({"--depth", "255", file.string()}), ciarlotto::NoSeedMessage(255));
    ExpectCorrectRun(Run({"--depth", "0", file.string()}), 500, 0);
    std::string longer;
    for (int i = 0; i < 20; ++i) longer += kSample + " ";
    ExpectCorrectRun(Run({"--depth", "255", "--count", "2000", Write("long.txt", longer).string()}),
                     2000, 255);
}

TEST_F(HostileInput, TheOnlySpaceNearTheStartOfALongText) {
    std::string text(50'000'000, 'x');
    text[1] = ' ';
    const auto o = Run({"--count", "50", Write("big.txt", text).string()});
    ExpectCorrectRun(o, 50, 4);
    EXPECT_NE(o.err.find("seed_start=3 "), std::string::npos) << o.err;
}

}  // namespace
