#pragma once

// Reads one folder on a thread of its own, so that a folder of any size, on a disk of any speed,
// never keeps the window waiting.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace ciarlotto_ui {

/// One entry of the folder list or the file list.
struct FolderEntry {
    QString Shown;    // the name as shown: UTF-8, with a replacement mark for each stray byte
    QString Key;      // the lists' order: the shown name with letter case folded
    QByteArray Path;  // the full path, byte for byte as the system gave it
};

/// The lists' order: by the folded name, then by the exact bytes. O(name length).
bool EntryBefore(const FolderEntry& a, const FolderEntry& b);

/// Entries of one folder in EntryBefore order, shared between the reader and the window and
/// never changed once made.
using EntryList = std::shared_ptr<const std::vector<FolderEntry>>;

/// An empty list. O(1).
EntryList NoEntries();

/// Lets go of `list`: a long one that no one else holds is freed on a pool thread, a slice at a
/// time, so that the allocator never has hundreds of thousands of small blocks to gather at
/// once while the window waits for it. O(1) here.
void ReleaseEntries(EntryList& list);

/// What a reader has found so far, each list whole and in order, where it has grown since the
/// reader was last asked (else null): the window takes a list without sorting or merging.
struct FolderBatch {
    EntryList Folders;      // the subfolders, links to folders included
    EntryList Files;        // the rest, where the name ends in ".txt" in any case
    bool Finished = false;  // the whole folder has been read, or reading it failed
    int Error = 0;          // the errno value that ended the reading early, or 0
};

class FolderReader {
  public:
    /// Opens the folder at `path` here, so that a refusal is known before anything changes, and
    /// reads it on a thread of its own; null, with `error` set to the errno value, when the
    /// folder cannot be opened. One system call on the calling thread.
    static std::unique_ptr<FolderReader> Open(const QByteArray& path, int& error);
    /// Stops the reading without waiting for it: the thread ends on its own.
    ~FolderReader();

    /// Takes the lists found so far where they have grown since the last call; names starting
    /// with "." are left out. O(1).
    FolderBatch Take();

    struct Shared;

  private:
    explicit FolderReader(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace ciarlotto_ui
