// The window's program from the command line: --help and --version without a display, one line
// and a status where there is no display or the command line is wrong.

#include <gtest/gtest.h>

#include <string>

#include "tests/gen_runner.h"

namespace {

class CommandLine : public testing_support::GenRunnerTest {
  protected:
    // Runs the window's program with `arguments` (shell words as they stand) after `environment`
    // (assignments and unsets for env).
    testing_support::Outcome Program(const std::string& environment, const std::string& arguments) {
        return RunShell("env " + environment + " " + Quoted(CIARLOTTO_PATH) + " " + arguments +
                        " < /dev/null");
    }
};

const std::string kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST_F(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    for (const char* help : {"--help", "-h"}) {
        const auto shown = Program(kNoDisplay, help);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out.rfind("Usage: ciarlotto [OPTION]... [FILE]\n", 0), 0u) << shown.out;
        EXPECT_NE(shown.out.find("--version"), std::string::npos);
        EXPECT_EQ(shown.err, "");
    }
    const auto version = Program(kNoDisplay, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ciarlotto (Ciarlotto) " CIARLOTTO_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(CommandLine, WithoutADisplayItSaysSoInOneLine) {
    const auto none = Program(kNoDisplay, "testo.txt");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "ciarlotto: no display to open the window on (DISPLAY, WAYLAND_DISPLAY and "
              "QT_QPA_PLATFORM are all unset)\n");

    // A display named that does not answer: the toolkit's abort turned into one line as well.
    const auto unreachable =
        Program("-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:32767", "testo.txt");
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err,
              "ciarlotto: cannot open the window: no display could be used (DISPLAY=:32767)\n");
}

TEST_F(CommandLine, ASecondFileOrAnUnknownOptionIsRefused) {
    struct Case {
        std::string environment, arguments, line;
    };
    const std::string twoFiles = "ciarlotto: only one FILE is opened (see ciarlotto --help)\n";
    const std::vector<Case> cases = {
        {"QT_QPA_PLATFORM=offscreen", "a.txt b.txt", twoFiles},
        // The toolkit's own options are its own, and name a display too.
        {kNoDisplay, "-platform offscreen a.txt b.txt", twoFiles},
        {"QT_QPA_PLATFORM=offscreen", "-- a.txt -b.txt", twoFiles},
        {"QT_QPA_PLATFORM=offscreen", "--bogus",
         "ciarlotto: unknown option '--bogus' (see ciarlotto --help)\n"},
        {"QT_QPA_PLATFORM=offscreen", "a.txt -x",
         "ciarlotto: unknown option '-x' (see ciarlotto --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto refused = Program(c.environment, c.arguments);
        EXPECT_EQ(refused.status, 64);
        EXPECT_EQ(refused.out, "");
        // The toolkit may warn of its own matters first; the refusal is the last line.
        ASSERT_GE(refused.err.size(), c.line.size()) << refused.err;
        EXPECT_EQ(refused.err.substr(refused.err.size() - c.line.size()), c.line);
    }
}

}  // namespace
