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
#include <optional>

#include "engine/support/huge_pages.h"

namespace ciarlotto {

namespace {

// Small enough that a cancel is noticed at once, large enough that the calls cost nothing.
constexpr std::size_t kPiece = std::size_t{4} << 20;

using Cause = LoadRefusal::Cause;

LoadRefusal Refused(Cause what) {
    return LoadRefusal{what, 0};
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

// The system's refusal of `path` for the errno value `error`; a name too long told from a path
// too long.
LoadRefusal SystemRefusal(int error, std::string_view path) {
    if (error == ENAMETOOLONG) {
        return Refused(HasLongName(path) ? Cause::NameTooLong : Cause::PathTooLong);
    }
    return LoadRefusal{Cause::SystemError, error};
}

// What a file that is not a regular one is, for the refusal; none for a regular file.
std::optional<Cause> KindOf(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return Cause::Folder;
    if (S_ISFIFO(mode)) return Cause::Fifo;
    if (S_ISSOCK(mode)) return Cause::Socket;
    if (S_ISCHR(mode)) return Cause::CharacterDevice;
    if (S_ISBLK(mode)) return Cause::BlockDevice;
    return Cause::UnknownKind;
}

// The reason in English and lower case.
std::string EnglishReason(const LoadRefusal& refusal) {
    switch (refusal.What) {
        case Cause::SystemError:
            return FileErrorReason(refusal.Error);
        case Cause::NameTooLong:
            return "its name is too long";
        case Cause::PathTooLong:
            return "its path is too long";
        case Cause::Folder:
            return "it is a folder, not a file";
        case Cause::Fifo:
            return "it is not a regular file but a FIFO";
        case Cause::Socket:
            return "it is not a regular file but a socket";
        case Cause::CharacterDevice:
            return "it is not a regular file but a character device";
        case Cause::BlockDevice:
            return "it is not a regular file but a block device";
        case Cause::UnknownKind:
            return "it is not a regular file but of an unknown kind";
        case Cause::TooLarge:
            return "it is larger than " + std::to_string(kMaxTextLength) + " bytes";
        case Cause::OutOfMemory:
            return "there is not enough memory to hold it";
        case Cause::Cancelled:
            return "the load was cancelled";
    }
    return "unknown reason";
}

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

// Reads the open regular file to its end; `size` is what it held when opened.
std::variant<LoadedText, LoadRefusal> ReadOpened(int fd, std::size_t size,
                                                 const CancelFlag* cancel) {
    std::string bytes;
    bytes.reserve(size);
    AdviseHugePages(bytes.data(), bytes.capacity());
    char tail[65536];
    for (;;) {
        if (IsCancelled(cancel)) return Refused(Cause::Cancelled);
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
            return LoadRefusal{Cause::SystemError, errno};
        }
        if (got == 0) break;
        if (static_cast<std::int64_t>(bytes.size()) > kMaxTextLength) {
            return Refused(Cause::TooLarge);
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

std::variant<LoadedText, LoadRefusal> TryReadTextFile(const std::filesystem::path& path,
                                                      const CancelFlag* cancel) {
    // The kind first, so that a FIFO or device that already stands there is never opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return SystemRefusal(errno, path.native());
    if (const auto kind = KindOf(status.st_mode)) return Refused(*kind);

    // Whatever stands there now: without O_NONBLOCK a FIFO renamed over the file since would
    // hold the open until a writer came.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemRefusal(errno, path.native());
    const Descriptor opened{fd};
    if (::fstat(fd, &status) != 0) return LoadRefusal{Cause::SystemError, errno};
    if (const auto kind = KindOf(status.st_mode)) return Refused(*kind);
    if (status.st_size > kMaxTextLength) return Refused(Cause::TooLarge);

    try {
        return ReadOpened(fd, static_cast<std::size_t>(status.st_size), cancel);
    } catch (const std::bad_alloc&) {
        return Refused(Cause::OutOfMemory);
    }
}

std::string RefusalMessage(const LoadRefusal& refusal, const std::filesystem::path& path) {
    return "Cannot load \"" + OnOneLine(path.filename().native()) +
           "\": " + EnglishReason(refusal) + ".";
}

std::variant<LoadedText, std::string> ReadTextFile(const std::filesystem::path& path,
                                                   const CancelFlag* cancel) {
    auto read = TryReadTextFile(path, cancel);
    if (const auto* refusal = std::get_if<LoadRefusal>(&read))
        return RefusalMessage(*refusal, path);
    return std::move(std::get<LoadedText>(read));
}

}  // namespace ciarlotto
