// The file reader on real files in a temporary folder: every byte read as it is, the system's
// own reason for each refusal, and no wait on a special file however it got there.

#include "engine/text/text_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// What a read gave, as one string: the bytes, or the reason.
std::string Outcome(const std::variant<ciarlotto::LoadedText, std::string>& read) {
    if (const auto* reason = std::get_if<std::string>(&read)) return *reason;
    return "loaded:" + *std::get<ciarlotto::LoadedText>(read).InTesto;
}

class TextFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ciarlotto-text-file-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms(0755));
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
            fs::permissions(entry.path(), fs::perms(0755), fs::perm_options::replace, ignored);
        }
        fs::remove_all(dir_);
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
};

TEST_F(TextFileTest, ReadsEveryByteAsItIs) {
    std::string everyByte;
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    }
    everyByte += "\r\n\n\r";
    // Larger than one piece of the reading, and not a whole number of them.
    std::string large(9 << 20, 'x');
    for (std::size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>(i % 251);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {Write("bytes.txt", everyByte), everyByte},
        {Write("empty.txt", ""), ""},
        {Write("large.txt", large), large},
        {Write("\xFF name \xC3.txt", "odd name"), "odd name"},
    };
    fs::create_symlink("bytes.txt", dir_ / "link.txt");
    for (const auto& [path, bytes] : cases) {
        const auto read = ciarlotto::ReadTextFile(path);
        ASSERT_EQ(read.index(), 0u) << Outcome(read);
        const auto& text = std::get<ciarlotto::LoadedText>(read);
        EXPECT_TRUE(*text.InTesto == bytes) << path;
        EXPECT_EQ(text.NLettere, static_cast<std::int32_t>(bytes.size()));
    }
    EXPECT_EQ(Outcome(ciarlotto::ReadTextFile(dir_ / "link.txt")), "loaded:" + everyByte);
}

TEST_F(TextFileTest, RefusesWithTheReasonTheSystemGives) {
    fs::create_directory(dir_ / "folder.txt");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.txt").c_str(), 0600), 0);
    fs::create_symlink("loop.txt", dir_ / "loop.txt");
    fs::create_symlink("nowhere.txt", dir_ / "broken.txt");
    fs::create_symlink("/dev/zero", dir_ / "zero.txt");
    fs::create_symlink("/proc/self/mem", dir_ / "mem.txt");  // reading its start fails
    const fs::path plain = Write("plain.txt", "plain");
    const fs::path big = Write("big.txt", " ");
    fs::resize_file(big, std::uintmax_t{1} << 31);  // sparse: no disk used
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir_ / "socket.txt").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    using Cause = ciarlotto::LoadRefusal::Cause;
    struct Case {
        fs::path path;
        std::string reason;
        Cause cause;
        int error = 0;
    };
    const std::vector<Case> cases = {
        {dir_ / "missing.txt", "no such file or folder", Cause::SystemError, ENOENT},
        {dir_ / "broken.txt", "no such file or folder", Cause::SystemError, ENOENT},
        {dir_ / "loop.txt", "too many levels of symbolic links", Cause::SystemError, ELOOP},
        {plain / "inner.txt", "a part of its path is not a folder", Cause::SystemError, ENOTDIR},
        {dir_ / (std::string(300, 'n') + ".txt"), "its name is too long", Cause::NameTooLong},
        {dir_ / "folder.txt", "it is a folder, not a file", Cause::Folder},
        {dir_ / "fifo.txt", "it is not a regular file but a FIFO", Cause::Fifo},
        {dir_ / "socket.txt", "it is not a regular file but a socket", Cause::Socket},
        {dir_ / "zero.txt", "it is not a regular file but a character device",
         Cause::CharacterDevice},
        {dir_ / "mem.txt", "read error (input/output error)", Cause::SystemError, EIO},
        {big, "it is larger than 2147483647 bytes", Cause::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(Outcome(ciarlotto::ReadTextFile(c.path)),
                  "Cannot load \"" + c.path.filename().string() + "\": " + c.reason + ".");
        // The same reason as data, for a window that says it in its own words.
        const auto read = ciarlotto::TryReadTextFile(c.path);
        const auto* refusal = std::get_if<ciarlotto::LoadRefusal>(&read);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->What, c.cause);
        EXPECT_EQ(refusal->Error, c.error);
        EXPECT_EQ(ciarlotto::RefusalMessage(*refusal, c.path),
                  Outcome(ciarlotto::ReadTextFile(c.path)));
    }
    ::close(socketFd);
}

// Reads `path` as an ordinary user would: in a child that gives up root first when the test
// runs as root, since root reads whatever the permissions say.
std::string OutcomeAsUser(const fs::path& path) {
    if (::geteuid() != 0) return Outcome(ciarlotto::ReadTextFile(path));
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(3);
        }
        const std::string outcome = Outcome(ciarlotto::ReadTextFile(path));
        const ssize_t written = ::write(pipeFds[1], outcome.data(), outcome.size());
        ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string outcome;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        outcome.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return outcome;
}

TEST_F(TextFileTest, RefusesWhatThePermissionsForbid) {
    const fs::path locked = Write("locked.txt", "locked");
    fs::permissions(locked, fs::perms::none);
    // A folder that can be listed but not entered, and one that can be neither.
    fs::create_directory(dir_ / "listable");
    const fs::path inListable = dir_ / "listable" / "inner.txt";
    std::ofstream(inListable) << "inner";
    fs::permissions(dir_ / "listable", fs::perms(0644));
    fs::create_directory(dir_ / "closed");
    const fs::path inClosed = dir_ / "closed" / "inner.txt";
    std::ofstream(inClosed) << "inner";
    fs::permissions(dir_ / "closed", fs::perms::none);
    const fs::path readable = Write("readable.txt", "readable");

    for (const fs::path& path : {locked, inListable, inClosed}) {
        EXPECT_EQ(OutcomeAsUser(path),
                  "Cannot load \"" + path.filename().string() + "\": permission denied.");
    }
    EXPECT_EQ(OutcomeAsUser(readable), "loaded:readable");
}

// A path too long as a whole is told from one of its names too long; a name with control
// characters keeps the reason on one line.
TEST_F(TextFileTest, SaysWhatIsTooLongAndKeepsTheReasonOnOneLine) {
    std::string deep = dir_.string();
    while (deep.size() <= PATH_MAX) deep += "/folder";
    EXPECT_EQ(Outcome(ciarlotto::ReadTextFile(deep + "/a.txt")),
              "Cannot load \"a.txt\": its path is too long.");
    EXPECT_EQ(ciarlotto::FileErrorReason(ENAMETOOLONG, "/tmp/" + std::string(300, 'n')),
              "its name is too long");
    EXPECT_EQ(ciarlotto::FileErrorReason(ENAMETOOLONG), "its name is too long");

    const std::vector<std::pair<std::string, std::string>> lines = {
        {"plain name.txt", "plain name.txt"},
        {"line\nfeed.txt", "line\\nfeed.txt"},
        {"tab\tand\rreturn", "tab\\tand\\rreturn"},
        {std::string("nul\0bell\a\x7f\x1b", 11), "nul\\x00bell\\x07\\x7f\\x1b"},
        {"caff\xc3\xa8 \xff", "caff\xc3\xa8 \xff"},  // bytes above the controls stay
    };
    for (const auto& [bytes, line] : lines) EXPECT_EQ(ciarlotto::OnOneLine(bytes), line);
    EXPECT_EQ(Outcome(ciarlotto::ReadTextFile(dir_ / "line\nfeed.txt")),
              "Cannot load \"line\\nfeed.txt\": no such file or folder.");
}

TEST_F(TextFileTest, GivesUpWhenAskedToStop) {
    const fs::path file = Write("some.txt", "some text");
    const ciarlotto::CancelFlag cancel{true};
    EXPECT_EQ(Outcome(ciarlotto::ReadTextFile(file, &cancel)),
              "Cannot load \"some.txt\": the load was cancelled.");
}

// A regular file and a FIFO renamed in turns over the same name while it is read again and
// again: each read gives the whole regular file or refuses the FIFO, and none waits for a
// writer. A read that blocked would hold this test for good, so a watchdog ends it instead.
TEST_F(TextFileTest, AKindSwappedUnderTheReaderIsNeverWaitedOn) {
    const std::string bytes(100000, 'r');
    const fs::path target = dir_ / "race.txt";
    const fs::path regular = dir_ / "regular.tmp";
    const fs::path fifo = dir_ / "fifo.tmp";
    Write("race.txt", bytes);

    // Each kind stays until two more reads have begun, so that both are met however the threads
    // are run, and each swap falls somewhere within a read.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    const auto twoMoreReads = [&] {
        const int seen = reads.load();
        while (!done.load() && reads.load() < seen + 2) std::this_thread::yield();
    };
    std::thread swapper([&] {
        while (!done.load()) {
            std::ofstream(regular, std::ios::binary) << bytes;
            fs::rename(regular, target);
            twoMoreReads();
            ::mkfifo(fifo.c_str(), 0600);
            fs::rename(fifo, target);
            twoMoreReads();
        }
    });
    std::mutex lock;
    std::condition_variable finished;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!finished.wait_for(hold, std::chrono::minutes(2), [&] { return done.load(); })) {
            std::fprintf(stderr, "the reader blocked on a FIFO\n");
            std::abort();
        }
    });

    // A few thousand reads.
    int loaded = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string outcome = Outcome(ciarlotto::ReadTextFile(target));
        ++reads;
        if (outcome == "loaded:" + bytes) {
            ++loaded;
        } else {
            EXPECT_EQ(outcome, "Cannot load \"race.txt\": it is not a regular file but a FIFO.");
            ++refused;
        }
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    finished.notify_all();
    swapper.join();
    watchdog.join();
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
