#pragma once

// The text file dialog: a folder list, a list of mounted file systems standing for the drives,
// and the "*.txt" files of the current folder; Load reads the chosen file into the main window.

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <array>

namespace ciarlotto_ui {

class Main;

class LoadFile : public QWidget {
    Q_OBJECT

  public:
    /// Opens at `folder` (the program's own folder, as the main window passes it).
    LoadFile(Main* main, const QString& folder);

    /// The folder shown, as the folder list holds it.
    QString DirectoryPath() const { return directoryPath_; }
    /// The folder whose files are listed.
    QString FileListPath() const { return fileListPath_; }
    /// Moves the folder list to `path`, as opening a folder in it does.
    void ChangeDirectory(const QString& path);

    QListWidget* Directory = nullptr;
    QComboBox* Drive = nullptr;
    QListWidget* FileList = nullptr;
    std::array<QPushButton*, 2> Tasto{};

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void ConnectSignals();
    void FillDirectory(const QString& path);
    void FillFileList(const QString& path);
    void DriveChanged(int index);
    void DirectoryActivated(QListWidgetItem* item);
    void LoadClicked();
    void ExitClicked();

    Main* main_;
    QString directoryPath_;
    QString fileListPath_;
    int driveIndex_ = 0;
};

}  // namespace ciarlotto_ui
