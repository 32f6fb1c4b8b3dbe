#pragma once

// Reads one folder on a worker of the window's pool, so that a folder of any size, on a disk of
// any speed, never keeps the window waiting.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/background_task.h"

namespace ciarlotto_ui {

/// One entry of the folder list or the file list: views into the list that holds it.
struct FolderEntry {
    std::string_view Name;    // the name, byte for byte as the system gave it
    std::u16string_view Key;  // the lists' order: the name as shown, with letter case folded
};

/// The lists' order: by the folded name, then by the exact bytes. O(name length).
bool EntryBefore(const FolderEntry& a, const FolderEntry& b);

/// The entries of one folder, held flat: every name in one buffer, every key in another and a
/// record of offsets an entry, so that a list of any length is made and freed in a few blocks.
class FolderEntries {
  public:
    /// No entries yet, in the folder at `folder` (a full path).
    explicit FolderEntries(QByteArray folder = {});

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    /// Views valid while this list lives unchanged. O(1).
    FolderEntry operator[](std::size_t i) const;
    /// The name as shown: UTF-8, with a replacement mark for each stray byte. O(name length).
    QString Shown(std::size_t i) const;
    /// The full path, byte for byte. O(path length).
    QByteArray Path(std::size_t i) const;

    /// Adds `name` at the end, out of order. O(name length).
    void Append(std::string_view name);
    /// `sorted` (in EntryBefore order) and `more` (in any order) in one list in EntryBefore
    /// order. O(both), and O(more log more) for sorting `more`.
    static FolderEntries Merged(const FolderEntries& sorted, const FolderEntries& more);

  private:
    struct Slot {
        std::size_t nameAt = 0;
        std::size_t keyAt = 0;
        std::uint16_t nameLength = 0;  // a name is at most 255 bytes
        std::uint16_t keyLength = 0;   // and its folded form at most three times as many units
    };
    void AppendFrom(const FolderEntries& other, std::size_t i);

    QByteArray folder_;  // with a "/" at its end
    std::string names_;
    std::u16string keys_;
    std::vector<Slot> slots_;
};

/// A list in EntryBefore order, shared between the reader and the window and never changed once
/// made.
using EntryList = std::shared_ptr<const FolderEntries>;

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
    /// reads it on a worker; null, with `error` set to the errno value, when the folder cannot
    /// be opened. One system call on the calling thread.
    static std::unique_ptr<FolderReader> Open(const QByteArray& path, int& error);
    /// Stops the reading and waits for it: at most one more entry is read.
    ~FolderReader();

    /// Says, on the window's thread, when there is more to Take (Progressed) and when the folder
    /// has been read (Finished).
    BackgroundTask& Task() { return task_; }
    /// Takes the lists found so far where they have grown since the last call; names starting
    /// with "." are left out. O(1).
    FolderBatch Take();

    struct Shared;

  private:
    explicit FolderReader(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
    BackgroundTask task_;
};

}  // namespace ciarlotto_ui
