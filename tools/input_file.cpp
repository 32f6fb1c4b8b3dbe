#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/support/huge_pages.h"
#include "engine/text/text_file.h"

namespace ciarlotto_gen {

namespace {

using ciarlotto::kMaxTextLength;

// As the engine reads a file, so that a large one costs no more here (100 MB in 16 ms, not 26 ms
// in pieces of 1 MB); a read from a pipe gives what is there, however large the piece.
constexpr std::size_t kPiece = std::size_t{4} << 20;

std::string TooLarge() {
    return "it is larger than " + std::to_string(kMaxTextLength) + " bytes";
}

// Why a file of this kind is not read; empty for one that is. A character device (a terminal,
// /dev/null) is read as a stream, as a pipe is.
std::string Unreadable(mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode)) return {};
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "of an unknown kind";
    return std::string("it is ") + kind + ", not a file";
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd > STDIN_FILENO) ::close(fd);
    }
};

// Reads `fd` to its end; `expected` is the size a regular file had when opened, 0 for a stream.
std::variant<ciarlotto::LoadedText, std::string> ReadAll(int fd, std::size_t expected) {
    std::string bytes;
    // One byte more than a regular file holds, so that its end is met without growing.
    bytes.reserve(expected > 0 ? expected + 1 : kPiece);
    ciarlotto::AdviseHugePages(bytes.data(), bytes.capacity());
    for (;;) {
        if (bytes.size() == bytes.capacity()) {
            const auto limit = static_cast<std::size_t>(kMaxTextLength) + 1;
            bytes.reserve(std::min(bytes.capacity() * 2, limit));
        }
        const std::size_t at = bytes.size();
        const std::size_t piece = std::min(kPiece, bytes.capacity() - at);
        bytes.resize(at + piece);
        const ssize_t got = ::read(fd, bytes.data() + at, piece);
        bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) {
            if (errno == EINTR) continue;
            return ciarlotto::FileErrorReason(errno);
        }
        if (got == 0) break;
        if (static_cast<std::int64_t>(bytes.size()) > kMaxTextLength) return TooLarge();
    }
    return ciarlotto::MakeLoadedText(std::move(bytes));
}

std::variant<ciarlotto::LoadedText, std::string> ReadOpened(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return ciarlotto::FileErrorReason(errno);
    if (S_ISDIR(status.st_mode)) return Unreadable(status.st_mode);
    if (!S_ISREG(status.st_mode)) return ReadAll(fd, 0);
    if (status.st_size > kMaxTextLength) return TooLarge();
    return ReadAll(fd, static_cast<std::size_t>(status.st_size));
}

}  // namespace

std::variant<ciarlotto::LoadedText, std::string> ReadInput(const std::string& path) {
    try {
        if (path == "-") return ReadOpened(STDIN_FILENO);
        // The kind first, so that a block device or a socket is never opened.
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return ciarlotto::FileErrorReason(errno);
        if (std::string why = Unreadable(status.st_mode); !why.empty()) return why;
        int fd;
        do {
            // A terminal named here does not become the program's controlling terminal.
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return ciarlotto::FileErrorReason(errno);
        const Descriptor opened{fd};
        // Whatever stands there now, should the file have been replaced since.
        if (::fstat(fd, &status) != 0) return ciarlotto::FileErrorReason(errno);
        if (std::string why = Unreadable(status.st_mode); !why.empty()) return why;
        return ReadOpened(fd);
    } catch (const std::bad_alloc&) {
        return std::string("there is not enough memory to hold it");
    }
}

}  // namespace ciarlotto_gen
