#include "engine/text/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/support/huge_pages.h"

namespace ciarlotto {

namespace {

// Small enough that a cancel is noticed at once, large enough that the calls cost nothing.
constexpr std::size_t kPiece = std::size_t{4} << 20;

std::string Refusal(const std::filesystem::path& path, const std::string& reason) {
    return "Cannot load \"" + OnOneLine(path.filename().native()) + "\": " + reason + ".";
}

// Whether some part of `path` is longer than a name may be.
bool HasLongName(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end - start > NAME_MAX) return true;
        start = end + 1;
    }
    return false;
}

// What a file that is not a regular one is, for the message; empty for a regular file.
std::string KindOf(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "of an unknown kind";
    return std::string("it is not a regular file but ") + kind;
}

std::string TooLarge() {
    return "it is larger than " + std::to_string(kMaxTextLength) + " bytes";
}

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

// Reads the open regular file to its end; `size` is what it held when opened.
std::variant<LoadedText, std::string> ReadOpened(const std::filesystem::path& path, int fd,
                                                 std::size_t size, const CancelFlag* cancel) {
    std::string bytes;
    bytes.reserve(size);
    AdviseHugePages(bytes.data(), bytes.capacity());
    char tail[65536];
    for (;;) {
        if (IsCancelled(cancel)) return Refusal(path, "the load was cancelled");
        const std::size_t room = bytes.capacity() - bytes.size();
        ssize_t got;
        if (room > 0) {
            const std::size_t at = bytes.size();
            const std::size_t piece = std::min(kPiece, room);
            bytes.resize(at + piece);
            got = ::read(fd, bytes.data() + at, piece);
            bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        } else {
            // Past the size the file had when it was opened: this read finds its end, or the
            // file is still growing and is read on, within the limit.
            got = ::read(fd, tail, sizeof tail);
            if (got > 0) bytes.append(tail, static_cast<std::size_t>(got));
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            return Refusal(path, FileErrorReason(errno));
        }
        if (got == 0) break;
        if (static_cast<std::int64_t>(bytes.size()) > kMaxTextLength) {
            return Refusal(path, TooLarge());
        }
    }
    return MakeLoadedText(std::move(bytes));
}

}  // namespace

std::string OnOneLine(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7f) {
            line.push_back(ch);
        } else if (ch == '\n') {
            line += "\\n";
        } else if (ch == '\t') {
            line += "\\t";
        } else if (ch == '\r') {
            line += "\\r";
        } else {
            line += "\\x";
            line.push_back(kHex[byte >> 4]);
            line.push_back(kHex[byte & 15]);
        }
    }
    return line;
}

std::string SystemErrorText(int error) {
    const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (!english) return std::string();
    std::string text = ::strerror_l(error, english);
    ::freelocale(english);
    return text;
}

std::string FileErrorReason(int error, std::string_view path) {
    switch (error) {
        case ENOENT:
            return "no such file or folder";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ELOOP:
            return "too many levels of symbolic links";
        case ENOTDIR:
            return "a part of its path is not a folder";
        case ENAMETOOLONG:
            return path.empty() || HasLongName(path) ? "its name is too long"
                                                     : "its path is too long";
        case EIO:
            return "read error (input/output error)";
        default:
            break;
    }
    std::string reason = SystemErrorText(error);
    if (reason.empty()) return "unknown error " + std::to_string(error);
    reason[0] = static_cast<char>(std::tolower(reason[0]));
    return reason;
}

std::variant<LoadedText, std::string> ReadTextFile(const std::filesystem::path& path,
                                                   const CancelFlag* cancel) {
    // The kind first, so that a FIFO or device that already stands there is never opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return Refusal(path, FileErrorReason(errno, path.native()));
    if (std::string kind = KindOf(status.st_mode); !kind.empty()) return Refusal(path, kind);

    // Whatever stands there now: without O_NONBLOCK a FIFO renamed over the file since would
    // hold the open until a writer came.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Refusal(path, FileErrorReason(errno, path.native()));
    const Descriptor opened{fd};
    if (::fstat(fd, &status) != 0) return Refusal(path, FileErrorReason(errno));
    if (std::string kind = KindOf(status.st_mode); !kind.empty()) return Refusal(path, kind);
    if (status.st_size > kMaxTextLength) return Refusal(path, TooLarge());

    try {
        return ReadOpened(path, fd, static_cast<std::size_t>(status.st_size), cancel);
    } catch (const std::bad_alloc&) {
        return Refusal(path, "there is not enough memory to hold it");
    }
}

}  // namespace ciarlotto
