/*
 * Lists a folder's subfolders and ".txt" files on a thread of its own and hands them over in
 * sorted batches. Open opens the folder on the caller's thread, so a failure there is reported at
 * once, then starts ReadFolder. Reader and thread share ownership of Shared, so the thread may
 * outlive the reader. Entries gather in `found` under the lock until Take carries them off, and
 * destroying the reader only asks the thread to stop.
 */
#include "ui/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

namespace ciarlotto_ui {

struct FolderReader::Shared {
    std::atomic<bool> stop{false};
    std::mutex lock;
    FolderBatch found;  // under `lock`: what the window has not taken yet
};

namespace {

using Clock = std::chrono::steady_clock;

// Entries are handed over at least this often while a slow folder is read, and otherwise in
// batches that double, so that the window's merges cost little in all.
constexpr auto kHandOverEvery = std::chrono::milliseconds(30);
constexpr std::size_t kFirstBatch = 256;

bool EndsInTxt(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && ::strncasecmp(name + length - 4, ".txt", 4) == 0;
}

// Owns `fd` from its start: closedir closes it with the stream, or close does where no stream
// could be made.
void ReadFolder(const std::shared_ptr<FolderReader::Shared>& shared, int fd, QByteArray folder) {
    if (!folder.endsWith('/')) folder.append('/');
    FolderBatch mine;
    // The window only ever takes from `found` and this thread alone adds to it, so the sorting
    // and merging happen outside the lock and the window never waits for them.
    const auto handOver = [&](bool finished) {
        std::sort(mine.Folders.begin(), mine.Folders.end(), EntryBefore);
        std::sort(mine.Files.begin(), mine.Files.end(), EntryBefore);
        FolderBatch untaken;
        {
            // The lock is given up while merging, so a Take in between finds the lists empty and
            // gets these entries with a later one. `Finished` is set under the same hold as the
            // last entries, so it cannot arrive ahead of them.
            const std::lock_guard<std::mutex> hold(shared->lock);
            std::swap(untaken.Folders, shared->found.Folders);
            std::swap(untaken.Files, shared->found.Files);
        }
        MergeInto(untaken.Folders, mine.Folders);
        MergeInto(untaken.Files, mine.Files);
        const std::lock_guard<std::mutex> hold(shared->lock);
        std::swap(untaken.Folders, shared->found.Folders);
        std::swap(untaken.Files, shared->found.Files);
        shared->found.Finished = finished;
        shared->found.Error = mine.Error;
    };
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        mine.Error = errno;
        ::close(fd);
        return handOver(true);
    }
    std::size_t batch = kFirstBatch;
    Clock::time_point last = Clock::now();
    while (!shared->stop.load(std::memory_order_relaxed)) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            mine.Error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.') continue;
        // The kind as the folder gives it; links (and folders that do not say) are followed.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            // A link whose target is gone fails here and counts as no folder, so it is still
            // listed if its name ends in ".txt".
            isFolder = ::fstatat(::dirfd(dir), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (!isFolder && !EndsInTxt(name)) continue;
        FolderEntry found;
        found.Shown = QString::fromUtf8(name);
        found.Key = found.Shown.toCaseFolded();
        found.Path = folder + name;
        (isFolder ? mine.Folders : mine.Files).push_back(std::move(found));
        const std::size_t pending = mine.Folders.size() + mine.Files.size();
        // With a fast folder the hand-overs come after 256, 512 and then 1024 more entries. The
        // time is looked at only when an entry is added.
        if (pending >= batch || (pending > 0 && Clock::now() - last >= kHandOverEvery)) {
            handOver(false);
            batch *= 2;
            last = Clock::now();
        }
    }
    ::closedir(dir);
    if (!shared->stop.load(std::memory_order_relaxed)) handOver(true);
}

}  // namespace

// Keys are case-folded, so "B.txt" and "b.txt" tie and their path bytes decide, which keeps the
// order the same on each reading.
bool EntryBefore(const FolderEntry& a, const FolderEntry& b) {
    if (const int order = QString::compare(a.Key, b.Key, Qt::CaseSensitive); order != 0) {
        return order < 0;
    }
    return a.Path < b.Path;
}

// Both lists must already be sorted by EntryBefore. `more` is left empty either way, which
// ReadFolder relies on to count only new entries.
void MergeInto(std::vector<FolderEntry>& into, std::vector<FolderEntry>& more) {
    if (into.empty()) {
        into.swap(more);
        return;
    }
    std::vector<FolderEntry> merged;
    merged.reserve(into.size() + more.size());
    std::merge(std::make_move_iterator(into.begin()), std::make_move_iterator(into.end()),
               std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()),
               std::back_inserter(merged), EntryBefore);
    into.swap(merged);
    more.clear();
}

std::unique_ptr<FolderReader> FolderReader::Open(const QByteArray& path, int& error) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    try {
        // Detached, so that dropping the reader never waits for a slow disk.
        std::thread(ReadFolder, shared, fd, path).detach();
    } catch (const std::system_error& failure) {
        ::close(fd);
        error = failure.code().value();
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<FolderReader>(new FolderReader(std::move(shared)));
}

FolderReader::~FolderReader() {
    shared_->stop.store(true, std::memory_order_relaxed);
}

FolderBatch FolderReader::Take() {
    FolderBatch taken;
    const std::lock_guard<std::mutex> hold(shared_->lock);
    std::swap(taken, shared_->found);
    // The swap resets these two, so they are put back: a later Take still reports the end and its
    // error.
    shared_->found.Finished = taken.Finished;
    shared_->found.Error = taken.Error;
    return taken;
}

}  // namespace ciarlotto_ui
