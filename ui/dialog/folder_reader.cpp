/*
 * Reads a folder entry by entry on a worker and hands the window ever longer sorted lists. Open
 * gets the descriptor on the caller's thread, then starts ReadFolder on the task. ReadFolder
 * gathers names in small unsorted lists, merges them into new full lists, leaves those in Shared
 * under its lock and reports progress; Take swaps them out. A list is not changed after it is
 * handed over, so both threads can read it without the lock.
 */
#include "ui/dialog/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <numeric>

namespace ciarlotto_ui {

struct FolderReader::Shared {
    std::mutex lock;
    FolderBatch found;  // under `lock`: what the window has not taken yet
};

namespace {

using Clock = std::chrono::steady_clock;

// Entries are handed over at least this often while a slow folder is read, and otherwise in
// batches that double, so that the merges cost little in all.
constexpr auto kHandOverEvery = std::chrono::milliseconds(30);
constexpr std::size_t kFirstBatch = 256;

// The length is tested first, so that the pointer four characters from the end stays inside the
// name.
bool EndsInTxt(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && ::strncasecmp(name + length - 4, ".txt", 4) == 0;
}

// `all` grown by `more`, given back, and `more` emptied; null, with `all` as it was, when there
// is nothing more. O(both).
EntryList Grown(EntryList& all, FolderEntries& more, const QByteArray& folder) {
    if (more.empty()) return nullptr;
    // A new list replaces the old one instead of growing it in place, because the window may still
    // be reading the old one.
    all = std::make_shared<const FolderEntries>(FolderEntries::Merged(*all, more));
    more = FolderEntries(folder);
    return all;
}

void ReadFolder(FolderReader::Shared& shared, BackgroundTask& task, int fd,
                const QByteArray& folder, const ciarlotto::CancelFlag& cancel) {
    // The lists are sorted and merged here, so that the window only ever swaps in a whole list.
    EntryList allFolders = std::make_shared<const FolderEntries>(folder);
    // Both may start as the same empty list: growing one replaces its pointer and leaves the other
    // as it was.
    EntryList allFiles = allFolders;
    FolderEntries newFolders(folder);
    FolderEntries newFiles(folder);
    int error = 0;
    const auto handOver = [&](bool finished) {
        FolderBatch published;
        published.Folders = Grown(allFolders, newFolders, folder);
        published.Files = Grown(allFiles, newFiles, folder);
        published.Finished = finished;
        published.Error = error;
        {
            const std::lock_guard<std::mutex> hold(shared.lock);
            // A list the window has not taken yet is held in the newer one as well.
            if (!published.Folders) published.Folders = std::move(shared.found.Folders);
            if (!published.Files) published.Files = std::move(shared.found.Files);
            // The swap leaves the earlier batch in `published`, so lists it alone still holds are
            // freed after the lock is released, not while the window might wait for it.
            std::swap(published, shared.found);
        }
        // Reported only once the batch is in place, so that a Take prompted by the signal finds
        // it.
        task.ReportProgress();
    };
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // A failed fdopendir leaves the descriptor with us, to be closed here; errno is saved
        // first because close may change it. On success closedir closes the descriptor too.
        error = errno;
        ::close(fd);
        return handOver(true);
    }
    std::size_t batch = kFirstBatch;
    Clock::time_point last = Clock::now();
    while (!ciarlotto::IsCancelled(&cancel)) {
        // readdir returns null both at the end of the folder and on failure. Clearing errno first
        // tells them apart: still 0 means the end.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        // This also drops "." and "..", which would otherwise be listed as subfolders.
        if (name[0] == '.') continue;
        // The kind as the folder gives it; links (and folders that do not say) are followed.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            // Flag 0 follows a link to its target. Where the target cannot be read, the entry
            // counts as a file and is kept only if its name ends in ".txt".
            isFolder = ::fstatat(::dirfd(dir), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (!isFolder && !EndsInTxt(name)) continue;
        (isFolder ? newFolders : newFiles).Append(name);
        const std::size_t pending = newFolders.size() + newFiles.size();
        // `pending` counts entries since the last hand-over. With no delays, 1000 entries go over
        // at 256, at 768 (512 more), and the last 232 at the end.
        if (pending >= batch || (pending > 0 && Clock::now() - last >= kHandOverEvery)) {
            handOver(false);
            batch *= 2;
            last = Clock::now();
        }
    }
    ::closedir(dir);
    // A cancelled reading publishes no last batch, so Finished stays false and a partial list does
    // not pass for the whole folder.
    if (!ciarlotto::IsCancelled(&cancel)) handOver(true);
}

}  // namespace

bool EntryBefore(const FolderEntry& a, const FolderEntry& b) {
    // Names that differ only in case have equal keys, so the bytes decide: "A.txt" comes before
    // "a.txt". Without this their order would depend on how they arrived.
    if (const int order = a.Key.compare(b.Key); order != 0) return order < 0;
    return a.Name < b.Name;
}

FolderEntries::FolderEntries(QByteArray folder) : folder_(std::move(folder)) {
    // The root folder already ends in a slash, so its entries get "/etc", not "//etc".
    if (!folder_.endsWith('/')) folder_.append('/');
}

FolderEntry FolderEntries::operator[](std::size_t i) const {
    const Slot& slot = slots_[i];
    return {std::string_view(names_).substr(slot.nameAt, slot.nameLength),
            std::u16string_view(keys_).substr(slot.keyAt, slot.keyLength)};
}

QString FolderEntries::Shown(std::size_t i) const {
    const std::string_view name = (*this)[i].Name;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QByteArray FolderEntries::Path(std::size_t i) const {
    const std::string_view name = (*this)[i].Name;
    return folder_ + QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

void FolderEntries::Append(std::string_view name) {
    const QString key =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
    Slot slot;
    // Offsets are kept rather than pointers, since both buffers may move as they grow. They are
    // taken before the appends, while the sizes still mark where the new text begins.
    slot.nameAt = names_.size();
    slot.keyAt = keys_.size();
    slot.nameLength = static_cast<std::uint16_t>(name.size());
    slot.keyLength = static_cast<std::uint16_t>(key.size());
    names_.append(name);
    keys_.append(reinterpret_cast<const char16_t*>(key.utf16()),
                 static_cast<std::size_t>(key.size()));
    slots_.push_back(slot);
}

// Copies the finished key along with the name, so that merging does not fold letter case again.
void FolderEntries::AppendFrom(const FolderEntries& other, std::size_t i) {
    const FolderEntry entry = other[i];
    Slot slot;
    slot.nameAt = names_.size();
    slot.keyAt = keys_.size();
    slot.nameLength = static_cast<std::uint16_t>(entry.Name.size());
    slot.keyLength = static_cast<std::uint16_t>(entry.Key.size());
    names_.append(entry.Name);
    keys_.append(entry.Key);
    slots_.push_back(slot);
}

FolderEntries FolderEntries::Merged(const FolderEntries& sorted, const FolderEntries& more) {
    // Indices are sorted instead of entries, which leaves `more` untouched and moves no text.
    std::vector<std::size_t> order(more.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return EntryBefore(more[a], more[b]); });
    FolderEntries merged(sorted.folder_);
    // The final sizes are known, so each buffer is allocated once.
    merged.names_.reserve(sorted.names_.size() + more.names_.size());
    merged.keys_.reserve(sorted.keys_.size() + more.keys_.size());
    merged.slots_.reserve(sorted.size() + more.size());
    std::size_t i = 0;
    auto next = order.begin();
    while (i < sorted.size() || next != order.end()) {
        // On a tie the entry from `sorted` goes first. With a, c sorted and b new: a is taken
        // since b is not before it, then b, then c.
        if (next == order.end() || (i < sorted.size() && !EntryBefore(more[*next], sorted[i]))) {
            merged.AppendFrom(sorted, i++);
        } else {
            merged.AppendFrom(more, *next++);
        }
    }
    return merged;
}

std::unique_ptr<FolderReader> FolderReader::Open(const QByteArray& path, int& error) {
    // O_DIRECTORY refuses anything but a folder here, and O_CLOEXEC keeps the descriptor from
    // programs started later.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    std::unique_ptr<FolderReader> reader(new FolderReader(std::make_shared<Shared>()));
    // From here the work owns `fd` and closes it. It holds a bare pointer to the task, which stays
    // valid because the destructor waits for the work.
    reader->task_.Start([shared = reader->shared_, task = &reader->task_, fd,
                         path](const ciarlotto::CancelFlag& cancel) {
        ReadFolder(*shared, *task, fd, path, cancel);
    });
    return reader;
}

FolderReader::~FolderReader() {
    task_.Stop();
}

FolderBatch FolderReader::Take() {
    FolderBatch taken;
    const std::lock_guard<std::mutex> hold(shared_->lock);
    std::swap(taken, shared_->found);
    // The end and its error are put back after the swap, so that later calls still report them,
    // with null lists.
    shared_->found.Finished = taken.Finished;
    shared_->found.Error = taken.Error;
    return taken;
}

}  // namespace ciarlotto_ui
