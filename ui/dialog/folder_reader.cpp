#include "ui/dialog/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QThreadPool>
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
// batches that double, so that the merges cost little in all.
constexpr auto kHandOverEvery = std::chrono::milliseconds(30);
constexpr std::size_t kFirstBatch = 256;

// Freed at once, the names of a folder of 100,000 entries kept the window waiting 35-55 ms for
// the allocator to gather their blocks, on whichever thread they were freed.
constexpr std::size_t kFreedSlice = 4096;

bool EndsInTxt(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && ::strncasecmp(name + length - 4, ".txt", 4) == 0;
}

// `all` grown by `more` (in any order), kept in order, and given back; null, with `all` as it
// was, when there is nothing more. `all` is copied, which costs a reference count per name, and
// `more` moved. O(both).
EntryList Grown(EntryList& all, std::vector<FolderEntry>& more) {
    if (more.empty()) return nullptr;
    std::sort(more.begin(), more.end(), EntryBefore);
    std::vector<FolderEntry> merged;
    merged.reserve(all->size() + more.size());
    std::merge(all->begin(), all->end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()), std::back_inserter(merged), EntryBefore);
    more.clear();
    // Made non-const, so that the last holder may take it apart (ReleaseEntries).
    all = std::make_shared<std::vector<FolderEntry>>(std::move(merged));
    return all;
}

void ReadFolder(const std::shared_ptr<FolderReader::Shared>& shared, int fd, QByteArray folder) {
    if (!folder.endsWith('/')) folder.append('/');
    // The lists are sorted and merged here, so that the window only ever swaps in a whole list.
    EntryList allFolders = NoEntries();
    EntryList allFiles = NoEntries();
    std::vector<FolderEntry> newFolders;
    std::vector<FolderEntry> newFiles;
    int error = 0;
    const auto handOver = [&](bool finished) {
        FolderBatch published;
        published.Folders = Grown(allFolders, newFolders);
        published.Files = Grown(allFiles, newFiles);
        published.Finished = finished;
        published.Error = error;
        {
            const std::lock_guard<std::mutex> hold(shared->lock);
            // A list the window has not taken yet is held in the newer one as well.
            if (!published.Folders) published.Folders = std::move(shared->found.Folders);
            if (!published.Files) published.Files = std::move(shared->found.Files);
            std::swap(published, shared->found);
        }
    };
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        error = errno;
        ::close(fd);
        return handOver(true);
    }
    std::size_t batch = kFirstBatch;
    Clock::time_point last = Clock::now();
    while (!shared->stop.load(std::memory_order_relaxed)) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.') continue;
        // The kind as the folder gives it; links (and folders that do not say) are followed.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder = ::fstatat(::dirfd(dir), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (!isFolder && !EndsInTxt(name)) continue;
        FolderEntry found;
        found.Shown = QString::fromUtf8(name);
        found.Key = found.Shown.toCaseFolded();
        found.Path = folder + name;
        (isFolder ? newFolders : newFiles).push_back(std::move(found));
        const std::size_t pending = newFolders.size() + newFiles.size();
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

EntryList NoEntries() {
    return std::make_shared<std::vector<FolderEntry>>();
}

void ReleaseEntries(EntryList& list) {
    if (list && list->size() > kFreedSlice) {
        QThreadPool::globalInstance()->start([dropped = std::move(list)] {
            if (dropped.use_count() != 1) return;
            // Not const: the lists are made so (Grown).
            auto& entries = const_cast<std::vector<FolderEntry>&>(*dropped);
            while (!entries.empty()) {
                entries.resize(entries.size() - std::min(entries.size(), kFreedSlice));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    list.reset();
}

bool EntryBefore(const FolderEntry& a, const FolderEntry& b) {
    if (const int order = QString::compare(a.Key, b.Key, Qt::CaseSensitive); order != 0) {
        return order < 0;
    }
    return a.Path < b.Path;
}

std::unique_ptr<FolderReader> FolderReader::Open(const QByteArray& path, int& error) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    try {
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
    shared_->found.Finished = taken.Finished;
    shared_->found.Error = taken.Error;
    return taken;
}

}  // namespace ciarlotto_ui
