/*
 * Shows a small window for choosing a folder, a drive and a ".txt" file, and gives the text read
 * to the main window. Opening a folder or picking a drive refills both lists through FillDirectory
 * and FillFileList, in that order, since the second is given the cleaned path the first stores.
 * Load reads the file on the window's own thread and closes the window on success. However it
 * closes, closeEvent tells the main window.
 */
#include "ui/load_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStyle>
#include <variant>

#include "engine/text_file.h"
#include "ui/main_window.h"
#include "ui/mount_points.h"
#include "ui/twips.h"
#include "ui/window_font.h"

namespace ciarlotto_ui {

namespace {

// Each folder row keeps its full path under this role, because its text is indented and holds only
// the last part of the path.
constexpr int kPathRole = Qt::UserRole;

// The root already ends in "/", so "/" and "usr" give "/usr" rather than "//usr".
QString Joined(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

LoadFile::LoadFile(Main* main, const QString& folder) : QWidget(nullptr), main_(main) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Load Text File");
    setFixedSize(TwipsSize(3975, 4140));
    setFont(WindowFont());
    CreateControls();
    ConnectSignals();

    // Opened: the folder list at the given folder, the drive that holds it, its files.
    QString start = QDir(folder).absolutePath();
    // An unreadable starting folder gives way to the home folder without a message.
    if (!QDir(start).isReadable()) start = QDir::homePath();
    FillDirectory(start);
    QStringList drives;
    for (int i = 0; i < Drive->count(); ++i) drives.append(Drive->itemText(i));
    // Needs `directoryPath_`, so the folder list is filled first.
    const QString drive = MountPointOf(directoryPath_, drives);
    // findText gives -1 for a drive that is not in the box; the first one is then taken.
    driveIndex_ = std::max(0, static_cast<int>(Drive->findText(drive)));
    Drive->setCurrentIndex(driveIndex_);
    FillFileList(directoryPath_);
    Tasto[1]->setFocus();
}

void LoadFile::CreateControls() {
    Directory = new QListWidget(this);
    Directory->setGeometry(Twips(0, 0, 3975, 1215));
    Drive = new QComboBox(this);
    Drive->setGeometry(Twips(0, 1320, 3975, 315));
    Drive->addItems(MountPoints());
    FileList = new QListWidget(this);
    FileList->setGeometry(Twips(0, 1680, 3975, 1650));
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);

    Tasto[0] = new QPushButton("Load", this);
    Tasto[0]->setGeometry(Twips(120, 3480, 1095, 615));
    Tasto[0]->setToolTip("Loads data from selected file");
    Tasto[0]->setEnabled(false);
    Tasto[1] = new QPushButton("Exit", this);
    Tasto[1]->setGeometry(Twips(2760, 3480, 1095, 615));
    Tasto[1]->setToolTip("Back to previous window");

    setTabOrder(Tasto[1], FileList);
    setTabOrder(FileList, Tasto[0]);
    setTabOrder(Tasto[0], Drive);
    setTabOrder(Drive, Directory);
}

void LoadFile::ConnectSignals() {
    connect(Drive, &QComboBox::activated, this, &LoadFile::DriveChanged);
    connect(Directory, &QListWidget::itemActivated, this, &LoadFile::DirectoryActivated);
    // Load can be pressed only while a file is selected.
    connect(FileList, &QListWidget::itemSelectionChanged, this,
            [this] { Tasto[0]->setEnabled(!FileList->selectedItems().isEmpty()); });
    connect(Tasto[0], &QPushButton::clicked, this, &LoadFile::LoadClicked);
    connect(Tasto[1], &QPushButton::clicked, this, &LoadFile::ExitClicked);
}

// As a directory list box shows a path: the folders that lead to it, open, then its subfolders.
void LoadFile::FillDirectory(const QString& path) {
    // Cleaned of "." and ".." parts and doubled slashes, so that each remaining part makes one
    // row.
    directoryPath_ = QDir::cleanPath(path);
    Directory->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList parts = directoryPath_.split('/', Qt::SkipEmptyParts);
    QString at = "/";
    int depth = 0;
    const auto add = [this](const QIcon& icon, const QString& name, const QString& target,
                            int indent) {
        auto* item = new QListWidgetItem(icon, QString(indent * 2, ' ') + name, Directory);
        item->setData(kPathRole, target);
        return item;
    };
    // For "/usr/lib" the rows are "/", "usr" after two spaces and "lib" after four; the subfolders
    // follow after six. `current` ends on the last open folder, here "lib", or on "/" for the root
    // itself.
    QListWidgetItem* current = add(open, "/", "/", depth);
    for (const QString& part : parts) {
        at = Joined(at, part);
        current = add(open, part, at, ++depth);
    }
    const QStringList subfolders =
        QDir(directoryPath_)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders)
        add(closed, name, Joined(directoryPath_, name), depth + 1);
    Directory->setCurrentItem(current);
}

void LoadFile::FillFileList(const QString& path) {
    fileListPath_ = path;
    FileList->clear();
    // Files of every kind but folders, so that a FIFO or a broken link shows and is refused with
    // a reason rather than hidden; "*.txt" in any letter case.
    FileList->addItems(
        QDir(path).entryList({"*.txt"}, QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase));
}

void LoadFile::ChangeDirectory(const QString& path) {
    // Checked before anything is touched, so a refused folder leaves both lists and the choice of
    // file as they were.
    if (!QDir(path).isReadable()) {
        QMessageBox::warning(
            this, windowTitle(),
            QString("Cannot open the folder \"%1\": it cannot be read.").arg(path));
        return;
    }
    FillDirectory(path);
    // Directory changed:
    FillFileList(directoryPath_);
    Tasto[0]->setEnabled(false);
}

void LoadFile::DirectoryActivated(QListWidgetItem* item) {
    ChangeDirectory(item->data(kPathRole).toString());
}

void LoadFile::DriveChanged(int index) {
    const QString root = Drive->itemText(index);
    // The box already shows the new drive by now, so a refusal has to set it back to
    // `driveIndex_`, which changes only once the drive proves readable. Setting the index from
    // code does not emit `activated`, so this slot is not entered again.
    if (!QDir(root).isReadable()) {
        QMessageBox::warning(this, windowTitle(),
                             QString("The file system at \"%1\" cannot be read.").arg(root));
        Drive->setCurrentIndex(driveIndex_);
        return;
    }
    driveIndex_ = index;
    FillDirectory(root);
    FillFileList(directoryPath_);
    Tasto[0]->setEnabled(false);
}

void LoadFile::LoadClicked() {
    const QList<QListWidgetItem*> selected = FileList->selectedItems();
    if (selected.isEmpty()) return;
    // Exit stays disabled until the read is over, and both it and the pointer are restored before
    // the result is looked at, so a failed load leaves the window usable.
    Tasto[1]->setEnabled(false);
    Tasto[0]->setCursor(Qt::WaitCursor);
    // The read below holds up the event loop, so waiting events are handled first; clicks and keys
    // are left in the queue.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // let the pointer show

    // File rows carry no indent, so their text is the bare name, joined to the folder that was
    // listed.
    const QString name = Joined(fileListPath_, selected.front()->text());
    auto loaded = ciarlotto::ReadTextFile(QFile::encodeName(name).toStdString());

    Tasto[0]->unsetCursor();
    Tasto[1]->setEnabled(true);
    if (const auto* error = std::get_if<std::string>(&loaded)) {
        // The text loaded before stays, and so does this dialog, for another choice.
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(*error));
        return;
    }
    // The text is handed over before closing, so the main window has it by the time DialogClosed
    // is called.
    main_->TakeLoadedText(std::move(std::get<ciarlotto::LoadedText>(loaded)));
    close();
}

void LoadFile::ExitClicked() {
    close();
}

void LoadFile::closeEvent(QCloseEvent* event) {
    // Exit, Load and the window manager's close all leave the main window usable again.
    main_->DialogClosed();
    event->accept();
}

}  // namespace ciarlotto_ui
