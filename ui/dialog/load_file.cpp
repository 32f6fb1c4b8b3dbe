#include "ui/dialog/load_file.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStyle>
#include <QWindow>
#include <cerrno>
#include <utility>
#include <variant>

#include "engine/text/text_file.h"
#include "ui/common/text_load.h"
#include "ui/common/twips.h"
#include "ui/common/window_font.h"
#include "ui/dialog/drive_list.h"
#include "ui/dialog/entry_list_model.h"
#include "ui/dialog/folder_reader.h"
#include "ui/dialog/indent_delegate.h"

namespace ciarlotto_ui {

namespace {

// The absolute path with "." and ".." resolved and no doubled or trailing "/", byte for byte.
QByteArray CleanPath(const QByteArray& path) {
    const QByteArray absolute =
        path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
    QList<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

// A message box is no wider than this many characters of a path without spaces: a longer run
// is cut in its middle, so that the box still shows where it starts and how it ends.
constexpr qsizetype kLongestRun = 64;

// Changes to the folder shown that come within this long of each other are read once.
constexpr int kRereadAfterMs = 200;

QString Shown(const QByteArray& path) {
    return QString::fromUtf8(path);
}

// A path as a message shows it: on one line.
QString InMessage(const QByteArray& path) {
    return QString::fromStdString(ciarlotto::OnOneLine(path.toStdString()));
}

// Why the folder or file at `path` could not be read, from its errno value.
QString Reason(int error, const QByteArray& path) {
    // Where a folder shown in the list has been replaced since, the path leads to it all right.
    struct stat status {};
    if (error == ENOTDIR && ::stat(path.constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        return S_ISREG(status.st_mode) ? "it is a file, not a folder" : "it is not a folder";
    }
    return QString::fromStdString(ciarlotto::FileErrorReason(error, path.toStdString()));
}

// `text` with each run of more than kLongestRun characters without a space cut in its middle.
QString WithShortRuns(const QString& text) {
    QString shortened;
    qsizetype runStart = 0;
    const auto endRun = [&](qsizetype end) {
        const QStringView run = QStringView(text).mid(runStart, end - runStart);
        if (run.size() > kLongestRun) {
            const qsizetype kept = (kLongestRun - 1) / 2;
            shortened += run.left(kept);
            shortened += QChar(0x2026);
            shortened += run.right(kept);
        } else {
            shortened += run;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            endRun(i);
            shortened += text[i];
            runStart = i + 1;
        }
    }
    endRun(text.size());
    return shortened;
}

}  // namespace

LoadFile::LoadFile(const QString& folder, QWidget* owner) : QDialog(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("Load Text File");
    setFixedSize(TwipsSize(3975, 4140));
    setFont(WindowFont());
    CreateControls();
    ConnectSignals();

    // Opened: the folder list at the given folder (or, where that cannot be read, at the home
    // folder or "/"), the drive that holds it, and its files.
    int error = 0;
    for (const QByteArray& start : {QFile::encodeName(QDir(folder).absolutePath()),
                                    QFile::encodeName(QDir::homePath()), QByteArray("/")}) {
        if (Enter(start, error)) break;
    }
    Tasto[1]->setFocus();
    if (owner) PlaceOver(owner);
}

LoadFile::~LoadFile() = default;

void LoadFile::CreateControls() {
    const auto list = [this](EntryListModel* model, QRect at) {
        auto* view = new QListView(this);
        view->setGeometry(at);
        view->setModel(model);
        view->setItemDelegate(new IndentDelegate(view));
        view->setUniformItemSizes(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return view;
    };
    folders_ = new EntryListModel(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                  style()->standardIcon(QStyle::SP_DirClosedIcon), this);
    files_ = new EntryListModel(QIcon(), QIcon(), this);

    Directory = list(folders_, Twips(0, 0, 3975, 1215));
    Drive = new QComboBox(this);
    Drive->setGeometry(Twips(0, 1320, 3975, 315));
    driveRoots_ = DriveRoots();
    Drive->addItems(driveRoots_);
    FileList = list(files_, Twips(0, 1680, 3975, 1650));

    Tasto[0] = new QPushButton("Load", this);
    Tasto[0]->setGeometry(Twips(120, 3480, 1095, 615));
    Tasto[0]->setToolTip("Loads data from selected file");
    Tasto[0]->setEnabled(false);
    Tasto[1] = new QPushButton("Exit", this);
    Tasto[1]->setGeometry(Twips(2760, 3480, 1095, 615));
    Tasto[1]->setToolTip("Back to previous window");

    // Named for a screen reader by what they hold, as they have no caption. The drive box is
    // heard as a stock one is, named by the drive chosen, its list as its child; what it is
    // for is its description.
    Directory->setAccessibleName("Folders");
    FileList->setAccessibleName("Files");
    Drive->setAccessibleName("Drive");
    Drive->setAccessibleDescription("Drive");

    setTabOrder(Tasto[1], FileList);
    setTabOrder(FileList, Tasto[0]);
    setTabOrder(Tasto[0], Drive);
    setTabOrder(Drive, Directory);
}

void LoadFile::ConnectSignals() {
    connect(Drive, &QComboBox::activated, this, &LoadFile::DriveChanged);
    connect(Directory, &QListView::activated, this, &LoadFile::DirectoryActivated);
    connect(FileList, &QListView::activated, this, &LoadFile::FileActivated);
    connect(FileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Tasto[0]->setEnabled(FileList->selectionModel()->hasSelection()); });
    connect(Tasto[0], &QPushButton::clicked, this, &LoadFile::LoadClicked);
    connect(Tasto[1], &QPushButton::clicked, this, &LoadFile::ExitClicked);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &reread_,
            qOverload<>(&QTimer::start));
    connect(&reread_, &QTimer::timeout, this, &LoadFile::FolderChanged);
    reread_.setSingleShot(true);
    reread_.setInterval(kRereadAfterMs);
}

// A window of its own (disabling the owner must not disable it), but a dialog transient for the
// owner, which the window manager keeps above the owner and raises with it: Qt marks only
// dialogs as transient for their owner on X11.
void LoadFile::PlaceOver(QWidget* owner) {
    create();
    if (QWindow* above = owner->windowHandle()) windowHandle()->setTransientParent(above);
    QRect at(QPoint(), size());
    at.moveCenter(owner->geometry().center());
    setGeometry(at);
}

// Starts reading the folder at `path` into both lists; false, with the errno value in `error`
// and nothing changed, when it cannot be opened.
bool LoadFile::Enter(const QByteArray& path, int& error) {
    const QByteArray clean = CleanPath(path);
    std::unique_ptr<FolderReader> reader = FolderReader::Open(clean, error);
    if (!reader) return false;
    reader_ = std::move(reader);
    // Queued once more, so that the reader is never dropped inside its own signal.
    connect(&reader_->Task(), &BackgroundTask::Progressed, this, &LoadFile::TakeEntries,
            Qt::QueuedConnection);
    connect(&reader_->Task(), &BackgroundTask::Finished, this, &LoadFile::TakeEntries,
            Qt::QueuedConnection);
    directoryPath_ = clean;
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    watcher_.addPath(QFile::decodeName(clean));
    // Directory changed: the file list follows it, and Load waits for a new choice.
    fileListPath_ = directoryPath_;
    ShowFolder();
    Tasto[0]->setEnabled(false);
    return true;
}

// As a directory list shows a path: the folders that lead to it, open, then its subfolders, one
// step further in; and the drive that holds it.
void LoadFile::ShowFolder() {
    std::vector<EntryListModel::TopRow> top{{"/", "/"}};
    QByteArray at;
    for (const QByteArray& part : directoryPath_.split('/')) {
        if (part.isEmpty()) continue;
        at += '/' + part;
        top.push_back({Shown(part), at});
    }
    const int depth = static_cast<int>(top.size()) - 1;
    folders_->Reset(std::move(top), depth + 1);
    Directory->setCurrentIndex(folders_->index(depth));
    centrePending_ = true;
    files_->Reset({}, 0);
    Drive->setCurrentIndex(DriveHolding(directoryPath_, driveRoots_));
}

void LoadFile::ChangeDirectory(const QByteArray& path) {
    if (int error = 0; !Enter(path, error)) {
        Warn(QString("Cannot open the folder \"%1\": %2.")
                 .arg(InMessage(path), Reason(error, CleanPath(path))));
    }
}

void LoadFile::DirectoryActivated(const QModelIndex& index) {
    ChangeDirectory(index.data(EntryListModel::kPathRole).toByteArray());
}

void LoadFile::DriveChanged(int index) {
    // Choosing the drive already shown changes nothing.
    if (index == DriveHolding(directoryPath_, driveRoots_)) return;
    const QByteArray root = QFile::encodeName(driveRoots_.value(index));
    if (int error = 0; !Enter(root, error)) {
        Warn(QString("The drive \"%1\" is not ready: %2.")
                 .arg(InMessage(root), Reason(error, root)));
        Drive->setCurrentIndex(DriveHolding(directoryPath_, driveRoots_));
    }
}

void LoadFile::TakeEntries() {
    if (reader_) {
        FolderBatch batch = reader_->Take();
        const bool subfolders = batch.Folders != nullptr;
        folders_->Grow(std::move(batch.Folders));
        if (centrePending_ && (subfolders || batch.Finished)) {
            // Once there are subfolders to show: the folder shown midway in the list, so that
            // the folders above it and the first of those below show together.
            Directory->scrollTo(Directory->currentIndex(), QAbstractItemView::PositionAtCenter);
            centrePending_ = false;
        }
        files_->Grow(std::move(batch.Files));
        if (batch.Finished) {
            reader_.reset();
            if (batch.Error != 0) {
                Warn(QString("The folder \"%1\" could not be read to its end: %2.")
                         .arg(InMessage(directoryPath_), Reason(batch.Error, directoryPath_)));
            }
            ChooseAgain();
        }
    }
}

// After the folder was read again for a change: the file chosen before, where it still is.
void LoadFile::ChooseAgain() {
    const QByteArray chosen = std::exchange(chosenBeforeReread_, QByteArray());
    if (chosen.isEmpty()) return;
    for (int row = 0; row < files_->rowCount(); ++row) {
        const QModelIndex index = files_->index(row);
        if (index.data(EntryListModel::kPathRole).toByteArray() == chosen) {
            FileList->setCurrentIndex(index);
            FileList->scrollTo(index);
            return;
        }
    }
}

void LoadFile::FolderChanged() {
    // Not while a file is loaded (its end enables Load for the choice it was made from), nor
    // over a reading still going, which may or may not see the change: once they are done.
    if (load_ || reader_) {
        reread_.start();
        return;
    }
    const QModelIndexList selected = FileList->selectionModel()->selectedIndexes();
    const QByteArray chosen = selected.isEmpty()
                                  ? QByteArray()
                                  : selected.front().data(EntryListModel::kPathRole).toByteArray();
    // A folder that is gone keeps what it showed; opening anything from it then says why.
    if (int error = 0; Enter(directoryPath_, error)) chosenBeforeReread_ = chosen;
}

void LoadFile::FileActivated(const QModelIndex& index) {
    // Return on a file, or a double click on it: as Load, for that file.
    if (!index.isValid()) return;
    FileList->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    LoadClicked();
}

// Said in a box over the dialog that does not hold the caller: nothing waits for the answer.
void LoadFile::Warn(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), WithShortRuns(text),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void LoadFile::LoadClicked() {
    const QModelIndexList selected = FileList->selectionModel()->selectedIndexes();
    if (load_ || selected.isEmpty()) return;
    Tasto[1]->setEnabled(false);
    Tasto[0]->setCursor(Qt::WaitCursor);
    loadPath_ = selected.front().data(EntryListModel::kPathRole).toByteArray();
    load_ = StartTextLoad(loadPath_.toStdString());
    connect(load_.get(), &BackgroundTask::Finished, this, &LoadFile::LoadFinished,
            Qt::QueuedConnection);
}

void LoadFile::LoadFinished() {
    // A load dropped since (by closing) may still have its end on the way.
    if (!load_ || !load_->Done()) return;
    auto loaded = load_->Take();
    load_.reset();
    Tasto[0]->unsetCursor();
    Tasto[1]->setEnabled(true);
    if (const auto* refusal = std::get_if<ciarlotto::LoadRefusal>(&loaded)) {
        // The text loaded before stays, and so does this dialog, for another choice.
        Warn(QString::fromStdString(ciarlotto::RefusalMessage(*refusal, loadPath_.toStdString())));
        return;
    }
    emit Loaded(std::move(std::get<ciarlotto::LoadedText>(loaded)), loadPath_);
    close();
}

void LoadFile::ExitClicked() {
    close();
}

void LoadFile::reject() {
    Tasto[1]->click();
}

void LoadFile::closeEvent(QCloseEvent* event) {
    // However it closes (even by the window manager while a file is read, which drops the read
    // and keeps the text loaded before), the window that opened it becomes usable again.
    load_.reset();
    reader_.reset();
    emit Closed();
    event->accept();
}

}  // namespace ciarlotto_ui
