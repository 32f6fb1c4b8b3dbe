// The headless program as a command-line tool: its input, options, output and statuses, and how
// it behaves in a pipeline (a reader that goes away, an interrupt, a count that would not fit
// in memory if the output were held).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/gen_runner.h"

namespace {

namespace fs = std::filesystem;

using CiarlottoGen = testing_support::GenRunnerTest;

const std::string kSample =
    "nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura che la diritta via era "
    "smarrita ahi quanto a dir qual era e cosa dura esta selva selvaggia e aspra e forte.";

// A count no run reaches in the time of a test: a run given it must be ended from outside.
const std::string kEndless = "2147483647";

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
    EXPECT_NE(shown.err.find(" steps=496 restarts=0 count=500 random_seed=9 layout=index-nodes "
                             "model_bytes="),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find(" build_ms="), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" walk_ms="), std::string::npos) << shown.err;

    const auto raw = Run({"--random-seed", "9", "--raw", file.string()});
    EXPECT_EQ(raw.out.substr(1), shown.out.substr(1));
    EXPECT_EQ(raw.out[0], shown.out[0] + 32);
    EXPECT_TRUE(raw.err.empty());

    const auto folded = Run({"--random-seed", "9", "--fold-case", "--letters-only",
                             "--strip-brackets", "--depth", " 6 ", "--count", "50", file.string()});
    EXPECT_EQ(folded.status, 0);
    EXPECT_EQ(folded.out.size(), 50u);
}

struct HabitCase {
    const char* habit;
    std::string script;  // sh, in the test's folder, with the program in $gen
};

TEST_F(CiarlottoGen, ReadsItsInputAndOptionsAsCommandLineToolsDo) {
    Write("sample.txt", kSample);
    Write("-n", kSample);
    const auto reference = Run({"--random-seed", "5", "--count", "120", "sample.txt"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.out.size(), 120u);
    const std::vector<HabitCase> cases = {
        {"- is standard input", R"("$gen" -s 5 -n 120 - < sample.txt)"},
        {"no FILE is standard input", R"("$gen" -s 5 -n 120 < sample.txt)"},
        {"a pipe on standard input", R"(cat sample.txt | "$gen" -s 5 -n 120)"},
        {"a FIFO named as FILE",
         R"(mkfifo fifo && { cat sample.txt > fifo & } && "$gen" -s 5 -n 120 fifo)"},
        {"a pipe named as FILE", R"(cat sample.txt | "$gen" -s 5 -n 120 /dev/stdin)"},
        {"--opt=value", R"("$gen" --random-seed=5 --count=120 sample.txt)"},
        {"short options with their values joined", R"("$gen" -s5 -n120 sample.txt)"},
        {"options after FILE", R"("$gen" sample.txt --count 120 -s 5)"},
        {"-- before a FILE named like an option", R"("$gen" -s 5 -n 120 -- -n)"},
        {"the last of an option given twice", R"("$gen" -n 7 -s 5 -n 120 sample.txt)"},
    };
    for (const auto& c : cases) {
        const auto o = RunShell(c.script);
        EXPECT_EQ(o.status, 0) << c.habit << ": " << o.err;
        EXPECT_EQ(o.out, reference.out) << c.habit;
        EXPECT_EQ(o.err, "") << c.habit;
    }
}

TEST_F(CiarlottoGen, ReadsATerminalNamedAsFileToItsEnd) {
    Write("sample.txt", kSample);
    const auto reference = Run({"-s", "5", "-n", "120", "sample.txt"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    // script(1) gives the program a terminal, on which the sample is typed and ended with
    // Ctrl-D (twice: once to end the line, once for the end of the text). The terminal echoes
    // what is typed, and writes the closing newline as CR LF.
    const auto typed = RunShell(
        R"({ cat sample.txt; printf '\004\004'; } | script -qec "'$gen' -s 5 -n 120 /dev/stdin" /dev/null)");
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(typed.err, "");
    EXPECT_TRUE(typed.out.ends_with(reference.out + "\r\n")) << typed.out;
}

TEST_F(CiarlottoGen, EndsWithANewlineOnlyOnATerminal) {
    Write("sample.txt", kSample);
    const auto piped = Run({"-s", "5", "-n", "120", "sample.txt"});
    ASSERT_EQ(piped.out.size(), 120u);
    ASSERT_NE(piped.out.back(), '\n');
    // script(1) gives the program a terminal, which writes each newline as CR LF.
    const auto shown = RunShell(R"(script -qec "'$gen' -s 5 -n 120 sample.txt" /dev/null)");
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::string expected;
    for (const char c : piped.out + "\n")
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(shown.out, expected);
}

TEST_F(CiarlottoGen, HelpAndVersion) {
    const auto version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out,
              "ciarlotto-gen (Ciarlotto) " CIARLOTTO_VERSION "\nCopyright (C) " CIARLOTTO_COPYRIGHT
              "\nLicense MIT: <https://opensource.org/licenses/MIT>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");

    const auto help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* described :
         {"-d, --depth=TEXT", "(default 4)", "-n, --count=TEXT", "(default 500)",
          "-s, --random-seed=N", "(default: from the clock)", "--strip-brackets", "--letters-only",
          "--fold-case", "--raw", "--stats", "-h, --help", "--version", "standard input"}) {
        EXPECT_NE(help.out.find(described), std::string::npos) << described;
    }
    EXPECT_EQ(Run({"-h"}).out, help.out);
}

struct FailureCase {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error
};

// A Unix-domain socket at `path`, which stays there once the descriptor is closed.
bool MakeSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return false;
    path.native().copy(address.sun_path, path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return made;
}

// Whether `err` is one line of text: a single newline, at its end, and no other control byte.
bool IsOneLine(const std::string& err) {
    if (err.empty() || err.back() != '\n') return false;
    for (std::size_t i = 0; i + 1 < err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(err[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

TEST_F(CiarlottoGen, EachFailureHasOneLineAndItsOwnStatus) {
    Write("sample.txt", kSample);
    Write("nospace.txt", "abcdefghijklmnopqrstuvwxyz");
    Write("empty.txt", "");
    fs::create_directory(dir_ / "folder");
    const bool socketMade = MakeSocket(dir_ / "socket");
    const std::string kMe = "ciarlotto-gen: ";
    const std::string kNoDepth = ": write a whole number from 0 to 255";
    const std::string kSee = " (see ciarlotto-gen --help)";
    const std::vector<FailureCase> cases = {
        // Refused runs and unreadable files: 2, the path as given.
        {{"-d", "abc", "sample.txt"}, 2, kMe + "depth 'abc': write a whole number from 0 to 255"},
        {{"-n", "2147483648", "sample.txt"},
         2,
         kMe + "count '2147483648': write a number from 0 to 2147483647"},
        {{"-n", "1.000", "sample.txt"},
         2,
         kMe + "count '1.000': ambiguous, write the number without separators (1000, not 1.000)"},
        {{"-n", "4,500", "sample.txt"},
         2,
         kMe + "count '4,500': ambiguous, write the number without separators (1000, not 1.000)"},
        {{"./nospace.txt"},
         2,
         kMe + "./nospace.txt: the text has no space followed by at least 5 characters, so there "
               "is no place to start"},
        {{"folder/../missing.txt"}, 2, kMe + "folder/../missing.txt: no such file or folder"},
        {{"folder"}, 2, kMe + "folder: it is a folder, not a file"},
        // A character device is read as a stream: /dev/null is the empty text.
        {{"/dev/null"}, 2, kMe + "/dev/null: it is empty, so there is no place to start"},
        {{"empty.txt"}, 2, kMe + "empty.txt: it is empty, so there is no place to start"},
        {{"-"}, 2, kMe + "-: it is empty, so there is no place to start"},
        // Texts that hold control characters or bytes that are not UTF-8, written as the shell
        // quotes them; plain ones keep their quotes, or none for a path.
        {{"-d", "4\n", "sample.txt"}, 2, kMe + "depth $'4\\n'" + kNoDepth},
        {{"-d", "\r4", "sample.txt"}, 2, kMe + "depth $'\\r4'" + kNoDepth},
        {{"-d", "\x1b[2J", "sample.txt"}, 2, kMe + "depth $'\\033[2J'" + kNoDepth},
        {{"-d", "4\t\x7f\x01", "sample.txt"}, 2, kMe + "depth $'4\\t\\177\\001'" + kNoDepth},
        {{"-d",
          "\xc2\x9b"
          "2J",
          "sample.txt"},
         2,
         kMe + "depth $'\\302\\2332J'" + kNoDepth},
        {{"-d", "4\xff\xc3", "sample.txt"}, 2, kMe + "depth $'4\\377\\303'" + kNoDepth},
        {{"-d", "it's\n", "sample.txt"}, 2, kMe + "depth $'it\\'s\\n'" + kNoDepth},
        {{"-d", "it's", "sample.txt"}, 2, kMe + "depth 'it'\\''s'" + kNoDepth},
        {{"-d", "quattro è", "sample.txt"}, 2, kMe + "depth 'quattro è'" + kNoDepth},
        {{"-d", "", "sample.txt"}, 2, kMe + "depth ''" + kNoDepth},
        {{"-n", "5\n0", "sample.txt"},
         2,
         kMe + "count $'5\\n0': write a number from 0 to 2147483647"},
        {{"missing\nfile.txt"}, 2, kMe + "$'missing\\nfile.txt': no such file or folder"},
        {{"l\xe0.txt"}, 2, kMe + "$'l\\340.txt': no such file or folder"},
        {{"l'altro è.txt"}, 2, kMe + "l'altro è.txt: no such file or folder"},
        {{""}, 2, kMe + "'': no such file or folder"},
        // Usage errors: 64.
        {{"--bogus", "sample.txt"},
         64,
         kMe + "unknown option '--bogus' (see ciarlotto-gen --help)"},
        {{"-q", "sample.txt"}, 64, kMe + "unknown option '-q' (see ciarlotto-gen --help)"},
        {{"--bogus=1", "sample.txt"}, 64, kMe + "unknown option '--bogus=1'" + kSee},
        {{"-\x01"}, 64, kMe + "unknown option $'-\\001'" + kSee},
        {{"--\x1b[2J"}, 64, kMe + "unknown option $'--\\033[2J'" + kSee},
        {{"sample.txt", "--depth"}, 64, kMe + "option '--depth' needs a value" + kSee},
        {{"sample.txt", "--dep"}, 64, kMe + "option '--depth' needs a value" + kSee},
        {{"sample.txt", "-d"}, 64, kMe + "option '-d' needs a value" + kSee},
        // A switch given a value, in full or abbreviated, as GNU tools say it.
        {{"--raw=1", "sample.txt"}, 64, kMe + "option '--raw' takes no value" + kSee},
        {{"--stats=1", "sample.txt"}, 64, kMe + "option '--stats' takes no value" + kSee},
        {{"--version=2"}, 64, kMe + "option '--version' takes no value" + kSee},
        {{"--help=", "sample.txt"}, 64, kMe + "option '--help' takes no value" + kSee},
        {{"--fold=yes", "sample.txt"}, 64, kMe + "option '--fold-case' takes no value" + kSee},
        {{"--raw=\n", "sample.txt"}, 64, kMe + "option '--raw' takes no value" + kSee},
        // An abbreviation of more than one option.
        {{"--r", "sample.txt"},
         64,
         kMe + "option '--r' is ambiguous; possibilities: '--random-seed' '--raw'" + kSee},
        {{"--s=1", "sample.txt"},
         64,
         kMe + "option '--s' is ambiguous; possibilities: '--strip-brackets' '--stats'" + kSee},
        {{"sample.txt", "sample.txt"},
         64,
         kMe + "only one FILE is read (see ciarlotto-gen --help)"},
        {{"-s", "18446744073709551616", "sample.txt"},
         64,
         kMe + "--random-seed '18446744073709551616': out of range (0 to 18446744073709551615) "
               "(see ciarlotto-gen --help)"},
        {{"-s", "-1", "sample.txt"},
         64,
         kMe + "--random-seed '-1': takes a whole number from 0 to 18446744073709551615 (see "
               "ciarlotto-gen --help)"},
        {{"-s", "1\r", "sample.txt"},
         64,
         kMe + "--random-seed $'1\\r': takes a whole number from 0 to 18446744073709551615" + kSee},
    };
    std::vector<FailureCase> all = cases;
    if (socketMade) all.push_back({{"socket"}, 2, kMe + "socket: it is a socket, not a file"});
    for (const auto& c : all) {
        const auto o = Run(c.args, "exec < /dev/null");
        EXPECT_EQ(o.status, c.status) << c.err;
        EXPECT_EQ(o.out, "") << c.err;
        EXPECT_EQ(o.err, c.err + "\n");
        EXPECT_TRUE(IsOneLine(o.err)) << c.err;
    }
    EXPECT_EQ(Run({"-s", "18446744073709551615", "sample.txt"}).status, 0);
}

TEST_F(CiarlottoGen, AFailedWriteIsReportedWithStatusOne) {
    Write("sample.txt", kSample);
    // A write while the run goes on, the last one at its end, and the help and the version.
    const std::vector<std::vector<std::string>> writers = {{"-n", "100000", "sample.txt"},
                                                           {"-n", "10", "sample.txt"},
                                                           {"--help"},
                                                           {"-h"},
                                                           {"--version"}};
    for (const auto& args : writers) {
        const auto o = Run(args, "exec > /dev/full");
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err, "ciarlotto-gen: write error: no space left on device\n") << args[0];
    }
}

// The program on `args`, its standard output a pipe read here (or `out` when given), its
// standard error the file `err`.
struct Child {
    pid_t pid = -1;
    int out = -1;

    // The status once it ends; a run that outlives `patience` is killed and fails the test.
    int Wait(std::chrono::seconds patience = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the run did not end";
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
};

Child Start(const std::vector<std::string>& args, const fs::path& err, bool ignorePipeSignal,
            const fs::path& out = {}) {
    int ends[2] = {-1, -1};
    if (out.empty() && ::pipe(ends) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignorePipeSignal) ::signal(SIGPIPE, SIG_IGN);
        const int outFd = out.empty() ? ends[1] : ::open(out.c_str(), O_WRONLY | O_CREAT, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        if (!out.empty()) ::close(outFd);
        if (ends[0] >= 0) ::close(ends[0]), ::close(ends[1]);
        ::close(errFd);
        std::vector<char*> argv{const_cast<char*>(CIARLOTTO_GEN_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(CIARLOTTO_GEN_PATH, argv.data());
        ::_exit(127);
    }
    if (ends[1] >= 0) ::close(ends[1]);
    return {pid, ends[0]};
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CiarlottoGen, OutputReachesAPipeAtOnceAndAClosedPipeEndsTheRun) {
    const auto file = Write("sample.txt", kSample).string();
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        Child child = Start({"-n", kEndless, file}, dir_ / "err", ignored);
        ASSERT_GE(child.pid, 0);
        char first[10];
        ASSERT_EQ(::read(child.out, first, sizeof first), static_cast<ssize_t>(sizeof first));
        int status = 0;
        EXPECT_EQ(::waitpid(child.pid, &status, WNOHANG), 0)
            << "the first bytes came only at the end";
        ::close(child.out);  // the reader goes away, as head does
        status = child.Wait();
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(ReadWhole(dir_ / "err"), "ciarlotto-gen: write error: broken pipe\n");
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGPIPE);
            EXPECT_EQ(ReadWhole(dir_ / "err"), "");
        }
    }
}

TEST_F(CiarlottoGen, AnInterruptKeepsWhatWasGenerated) {
    const auto file = Write("sample.txt", kSample).string();
    const fs::path out = dir_ / "out.txt";
    Child child = Start({"-s", "3", "--stats", "-n", kEndless, file}, dir_ / "err", false, out);
    ASSERT_GE(child.pid, 0);
    // Some output first, so that the interrupt comes in the middle of the run.
    while (!fs::exists(out) || fs::file_size(out) < 100000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child.pid, SIGINT);
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // Every character the run counted was written, and they are the run's own.
    const std::string err = ReadWhole(dir_ / "err");
    const std::size_t at = err.find(" count=");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string count = std::to_string(std::stoll(err.substr(at + 7)));
    const std::string written = ReadWhole(out);
    EXPECT_EQ(std::to_string(written.size()), count);
    // A run to that count writes as much or more (the count grows with every restart).
    const auto whole = Run({"-s", "3", "-n", count, file});
    EXPECT_TRUE(whole.out.compare(0, written.size(), written) == 0)
        << "the interrupted output is not the run's";
}

TEST_F(CiarlottoGen, RunsOutOfMemoryWithOneLineAndStatusTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer cannot start within a small address space";
#endif
    // 50 MB of words: reading it fits in 200 MB of address space, its index for a deep context
    // (four bytes a position) does not, on one thread or many.
    std::string text;
    text.reserve(50 << 20);
    for (std::uint32_t word = 1; text.size() < (50u << 20); ++word) {
        text += "parola" + std::to_string(word * 2654435761u % 1000) + ' ';
    }
    const auto file = Write("large.txt", text);
    const auto o = Run({"--depth", "10", file.string()}, "ulimit -v 200000");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.err, "ciarlotto-gen: not enough memory for this text and these settings\n");
}

// Peak resident memory of one run to /dev/null, in KB.
long PeakKb(const std::vector<std::string>& args, const fs::path& err) {
    const fs::path null = "/dev/null";
    Child child = Start(args, err, false, null);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWhole(err);
    return usage.ru_maxrss;
}

TEST_F(CiarlottoGen, MemoryDoesNotGrowWithTheCount) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += kSample + std::to_string(i) + " ";
    const auto file = Write("sample.txt", text).string();
    const long few = PeakKb({"-s", "1", "-n", "100000", file}, dir_ / "err");
    const long many = PeakKb({"-s", "1", "-n", "10000000", file}, dir_ / "err");
    // Held in memory, the 10 MB of output would take 10 MB at least.
    EXPECT_LT(many - few, 5000) << few << " KB for 100000 characters, " << many
                                << " KB for 10000000";
}

}  // namespace
