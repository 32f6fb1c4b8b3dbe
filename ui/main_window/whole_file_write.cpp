#include "ui/main_window/whole_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/main_window/file_error_words.h"

namespace ciarlotto_ui {

namespace {

// The folder part of `path` ("." when it has none) and its last name.
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A symbolic link is written through, to its target, as an editor saving it would.
std::string ResolvedTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Removes the new file however the write ends, unless it was renamed into place.
struct NewFile {
    std::string path;
    int fd = -1;
    bool placed = false;
    ~NewFile() {
        if (fd >= 0) ::close(fd);
        if (!placed) ::unlink(path.c_str());
    }
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote =
            ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 24));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

}  // namespace

std::string WriteWholeFile(const std::string& path, std::string_view bytes) {
    const std::string target = ResolvedTarget(path);
    struct stat status {};
    mode_t mode = NewFileMode();
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return WriteErrorReason(EISDIR);
        if (S_ISREG(status.st_mode)) mode = status.st_mode & 07777;
    }

    const auto [folder, name] = Split(target);
    std::string pattern = folder + "/." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    NewFile file;
    file.fd = ::mkstemp(buffer.data());
    if (file.fd < 0) {
        const int error = errno;
        // A folder that is there but takes no new files (as /proc and /sys) says ENOENT too.
        struct stat place {};
        if (error == ENOENT && ::stat(folder.c_str(), &place) == 0 && S_ISDIR(place.st_mode)) {
            return "la cartella non accetta file nuovi";
        }
        return WriteErrorReason(error);
    }
    file.path = buffer.data();

    if (!WriteAll(file.fd, bytes) || ::fchmod(file.fd, mode) != 0 || ::fsync(file.fd) != 0) {
        return WriteErrorReason(errno);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return WriteErrorReason(errno);
    if (::rename(file.path.c_str(), target.c_str()) != 0) return WriteErrorReason(errno);
    file.placed = true;

    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::string();
}

}  // namespace ciarlotto_ui
