#pragma once

// The text file dialog: the folder list, a list of the mounted volumes standing for the drives,
// and the "*.txt" files of the current folder. Folders are read, and the chosen file loaded, as
// background tasks, so the dialog answers at once whatever their size. It tells the window
// that opened it what happened through its two signals.

#include <QByteArray>
#include <QComboBox>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QListView>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

#include "engine/ciarlotto.h"
#include "ui/common/text_load.h"

namespace ciarlotto_ui {

class EntryListModel;
class FolderReader;

class LoadFile : public QDialog {
    Q_OBJECT

  public:
    /// Opens at `folder` (the program's own folder, as the main window passes it) as a dialog
    /// window of its own, not modal, transient for `owner` (so the window manager keeps it above
    /// `owner`) and centred on it; `owner` is not its parent, so disabling the owner leaves the
    /// dialog usable.
    LoadFile(const QString& folder, QWidget* owner);
    ~LoadFile() override;

    /// The folder shown, byte for byte.
    QByteArray DirectoryPath() const { return directoryPath_; }
    /// The folder whose files are listed.
    QByteArray FileListPath() const { return fileListPath_; }
    /// Moves the folder list to `path`, as opening a folder in it does; says why in a message
    /// and changes nothing when the folder cannot be opened.
    void ChangeDirectory(const QByteArray& path);
    /// Whether the folder shown is still being read into the lists.
    bool Listing() const { return reader_ != nullptr; }
    /// Whether a file is being loaded.
    bool Loading() const { return load_ != nullptr; }

    QListView* Directory = nullptr;
    QComboBox* Drive = nullptr;
    QListView* FileList = nullptr;
    std::array<QPushButton*, 2> Tasto{};

  signals:
    /// The file at `path` (its exact bytes) was read whole; the dialog closes next.
    void Loaded(ciarlotto::LoadedText text, QByteArray path);
    /// The dialog is closing, by either button or by the window manager.
    void Closed();

  public slots:
    /// Escape, as Exit, while Exit can be pressed.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void ConnectSignals();
    void PlaceOver(QWidget* owner);
    bool Enter(const QByteArray& path, int& error);
    void ShowFolder();
    void TakeEntries();
    void Warn(const QString& text);
    void DriveChanged(int index);
    void DirectoryActivated(const QModelIndex& index);
    void FileActivated(const QModelIndex& index);
    void FolderChanged();
    void ChooseAgain();
    void LoadClicked();
    void LoadFinished();
    void ExitClicked();

    EntryListModel* folders_ = nullptr;
    EntryListModel* files_ = nullptr;
    QStringList driveRoots_;
    QByteArray directoryPath_;
    QByteArray fileListPath_;
    bool centrePending_ = false;  // the folder shown is to be scrolled to the middle
    std::unique_ptr<FolderReader> reader_;
    // The text read, or the one-line reason why it could not be.
    std::unique_ptr<TextLoad> load_;
    QByteArray loadPath_;  // of the file being loaded
    // The folder shown, watched so that files made or removed meanwhile show; changes that come
    // together are read once.
    QFileSystemWatcher watcher_;
    QTimer reread_;
    QByteArray chosenBeforeReread_;  // the file chosen when the folder was read again
};

}  // namespace ciarlotto_ui
