#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <tuple>

#include <QAccessible>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "tests/accessibility_support.h"
#include "tests/ui_support.h"
#include "ui/common/twips.h"
#include "ui/dialog/drive_list.h"
#include "ui/dialog/entry_list_model.h"
#include "ui/dialog/load_file.h"
#include "ui/main_window/main_window.h"

namespace {

using ciarlotto_ui::EntryListModel;
using ciarlotto_ui::LoadFile;
using ciarlotto_ui::Main;
using testing_support::MessageBoxCatcher;
using testing_support::WriteFile;

// Stands in a shown name for bytes that are not UTF-8, so two different files can look the same in
// the list.
const QString kReplacement = QString(QChar(0xFFFD));

// Reads the model and not the painted rows, so names scrolled out of sight are included.
QStringList Names(const QListView* list) {
    QStringList names;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

// Creates a file whose name is given as raw bytes, which need not be UTF-8.
void WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    // The POSIX call takes the bytes as they are, while a QString path would first have to be
    // encoded.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    // An ASSERT in a helper leaves only the helper; the calling test goes on and fails later where
    // the file is missed.
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())), bytes.size());
    ::close(fd);
}

class LoadFileTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        root = folder.path();
        // The dialog gives and takes folders as bytes, so paths are compared in this form.
        rootBytes = QFile::encodeName(root);
        // The endings differ in case to show that ".txt" is matched without regard to it, and one
        // file is empty.
        WriteFile(root, "b.txt", "secondo testo");
        WriteFile(root, "A.TXT", "primo testo\r\ncon due righe");
        WriteFile(root, "c.Txt", "");
        WriteFile(root, "notes.md", "not listed");
        QDir(root).mkdir("sub");
        // A folder named like a text file must appear among the folders and not among the files.
        QDir(root).mkdir("folder.txt");
        WriteFile(root + "/sub", "inner.txt", "dentro");
        window = std::make_unique<Main>(root);
        window->show();
        // Clicks, focus and row positions depend on a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Returns only once the folder is listed, so callers can look for names at once. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    LoadFile* Open() {
        QTest::mouseClick(window->Load, Qt::LeftButton);
        LoadFile* dialog = window->Dialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_FALSE(window->isEnabled());
        Listed(dialog);
        return dialog;
    }

    static void Listed(LoadFile* dialog) {
        ASSERT_TRUE(testing_support::WaitUntil([&] { return !dialog->Listing(); }));
        QApplication::processEvents();  // the views lay the rows out
    }

    static QModelIndex Find(const QListView* list, const QString& name) {
        const QAbstractItemModel* model = list->model();
        // The -1 asks for all matches, so that a name shown twice is noticed. Two files that both
        // show as the replacement mark and ".txt" give two matches and so an invalid index,
        // instead of a silent pick of the first.
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
        return found.size() == 1 ? found.front() : QModelIndex();
    }

    // A double click as a user makes one: a click, then the second press that the window
    // system reports as a double click.
    static void DoubleClick(QListView* list, const QModelIndex& index) {
        // The position is that of the row as laid out now, so the row must be in sight and its
        // layout up to date.
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent runs the handlers before it returns. The list is used again for the release,
        // so it must outlive the handling of the double click.
        QApplication::sendEvent(list->viewport(), &second);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
    }

    static void Select(LoadFile* dialog, const QString& name) {
        const QModelIndex index = Find(dialog->FileList, name);
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        // A row out of sight has its rectangle outside the viewport, and a click there would miss
        // it.
        dialog->FileList->scrollTo(index);
        const QRect at = dialog->FileList->visualRect(index);
        QTest::mouseClick(dialog->FileList->viewport(), Qt::LeftButton, {}, at.center());
        ASSERT_TRUE(dialog->FileList->selectionModel()->isSelected(index)) << name.toStdString();
    }

    // Clicks Load and waits until the file is read: the dialog closes, or stays with a message.
    void ClickLoad(LoadFile* dialog) {
        QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
        ASSERT_TRUE(testing_support::WaitUntil(
            [&] { return window->Dialog() == nullptr || !dialog->Loading(); }));
    }

    // A failed load leaves the dialog open, so a window without a dialog is the sign that the file
    // went through.
    void LoadNamed(const QString& name) {
        LoadFile* dialog = Open();
        Select(dialog, name);
        ClickLoad(dialog);
        ASSERT_EQ(window->Dialog(), nullptr) << name.toStdString();
    }

    // The text of the one message box that the click on Load gave.
    QString RefusalOf(LoadFile* dialog, const QString& name) {
        Select(dialog, name);
        // Set up before the click, so that a box which opens straight away is caught too.
        MessageBoxCatcher boxes;
        ClickLoad(dialog);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().isEmpty(); }));
        EXPECT_EQ(boxes.Texts().size(), 1);
        // value(0) gives an empty string when no box came, so the caller's checks fail without
        // reading past the end.
        return boxes.Texts().value(0);
    }

    // Compares the three places that hold the text: the stored bytes, the counter and the view.
    // The size counts UTF-16 units, which equals the number of bytes only for ASCII, so pass only
    // ASCII texts.
    void ExpectTextUnchanged(const QString& text) {
        EXPECT_EQ(QString::fromStdString(*window->InTesto.InTesto), text);
        EXPECT_EQ(window->InCar->text(), QString::number(text.size()));
        EXPECT_EQ(window->Origine->Text(), text);
    }

    // Members are destroyed in reverse order, so the window goes before the folder it works in.
    // Keep the folder first.
    QTemporaryDir folder;
    QString root;
    QByteArray rootBytes;
    std::unique_ptr<Main> window;
};

TEST_F(LoadFileTest, OpensAsLaidOutOverTheMainWindow) {
    LoadFile* dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Load Text File");
    EXPECT_EQ(dialog->size(), QSize(265, 276));
    EXPECT_EQ(dialog->Directory->geometry(), ciarlotto_ui::Twips(0, 0, 3975, 1215));
    EXPECT_EQ(dialog->Drive->geometry(), ciarlotto_ui::Twips(0, 1320, 3975, 315));
    EXPECT_EQ(dialog->FileList->geometry(), ciarlotto_ui::Twips(0, 1680, 3975, 1650));
    EXPECT_EQ(dialog->Tasto[0]->geometry(), ciarlotto_ui::Twips(120, 3480, 1095, 615));
    EXPECT_EQ(dialog->Tasto[1]->geometry(), ciarlotto_ui::Twips(2760, 3480, 1095, 615));
    EXPECT_EQ(dialog->Tasto[0]->text(), "Load");
    EXPECT_EQ(dialog->Tasto[1]->text(), "Exit");
    EXPECT_EQ(dialog->Tasto[0]->toolTip(), "Loads data from selected file");
    EXPECT_EQ(dialog->Tasto[1]->toolTip(), "Back to previous window");
    EXPECT_FALSE(dialog->Tasto[0]->isEnabled());
    EXPECT_TRUE(dialog->Tasto[1]->isEnabled());
    for (QPushButton* button : dialog->Tasto) {
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()),
                  button->contentsRect().width() - 8)
            << button->text().toStdString();
    }

    // A window of its own, usable while the main window is disabled, kept above it and centred.
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->isEnabled());
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_LE((dialog->geometry().center() - window->geometry().center()).manhattanLength(), 2);

    // The focus on Exit, then the tab order (Load once a file is chosen, as Tab skips it before).
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return QApplication::focusWidget() == dialog->Tasto[1]; }));
    dialog->FileList->setCurrentIndex(Find(dialog->FileList, "b.txt"));
    EXPECT_TRUE(dialog->Tasto[0]->isEnabled());
    const std::vector<QWidget*> order = {dialog->FileList, dialog->Tasto[0], dialog->Drive,
                                         dialog->Directory, dialog->Tasto[1]};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);  // Exit
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->Start->isEnabled());
    EXPECT_EQ(window->Dialog(), nullptr);

    // Escape, from any of its controls, is Exit.
    dialog = Open();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return dialog->isActiveWindow(); }));
    QTest::keyClick(dialog->FileList, Qt::Key_Escape);
    EXPECT_EQ(window->Dialog(), nullptr);
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(LoadFileTest, ListsFoldersAndTextFilesAndFollowsTheFolder) {
    // One link for each outcome: "linked" leads to a folder and is listed as one, "zero.txt" leads
    // to a device and "broken.txt" to nothing but both count as files, and "null" is left out
    // because its name lacks the ending.
    ASSERT_EQ(::symlink("sub", (root + "/linked").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (root + "/zero.txt").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", (root + "/null").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (root + "/broken.txt").toLocal8Bit().constData()), 0);
    LoadFile* dialog = Open();
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes);
    // The files of every kind but folders, after following links, whose names end in ".txt".
    EXPECT_EQ(Names(dialog->FileList),
              (QStringList{"A.TXT", "b.txt", "broken.txt", "c.Txt", "zero.txt"}));
    // The folders that lead here, each bare (drawn indented), then the subfolders.
    QStringList leading{"/"};
    // For a root of "/tmp/x" this gives "/", "tmp" and "x". The current folder is then row 2 with
    // indent 2, and its subfolders have indent 3.
    for (const QString& part : root.split('/', Qt::SkipEmptyParts)) leading.append(part);
    EXPECT_EQ(Names(dialog->Directory), (leading + QStringList{"folder.txt", "linked", "sub"}));
    const QModelIndex here = dialog->Directory->currentIndex();
    EXPECT_EQ(here.row(), leading.size() - 1);
    EXPECT_EQ(here.data(EntryListModel::kIndentRole).toInt(), leading.size() - 1);
    EXPECT_EQ(Find(dialog->Directory, "sub").data(EntryListModel::kIndentRole).toInt(),
              leading.size());

    Select(dialog, "b.txt");
    EXPECT_TRUE(dialog->Tasto[0]->isEnabled());
    // Emitting the signal enters the folder without any mouse or key handling. Load must go off at
    // once, before the new listing arrives, since the chosen file belongs to the folder being
    // left.
    emit dialog->Directory->activated(Find(dialog->Directory, "linked"));
    EXPECT_FALSE(dialog->Tasto[0]->isEnabled());
    Listed(dialog);
    // The path keeps the name of the link and is not resolved to "/sub".
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes + "/linked");
    EXPECT_EQ(dialog->FileListPath(), rootBytes + "/linked");
    EXPECT_EQ(Names(dialog->FileList), QStringList{"inner.txt"});

    // Deep down, the folder shown and the first below it both in sight.
    ASSERT_TRUE(QDir(root).mkpath("deep/er/and/deeper/leaf"));
    dialog->ChangeDirectory(rootBytes + "/deep/er/and/deeper");
    Listed(dialog);
    const QModelIndex deeper = dialog->Directory->currentIndex();
    ASSERT_EQ(deeper.data().toString(), "deeper");
    const QRect inSight = dialog->Directory->viewport()->rect();
    EXPECT_TRUE(inSight.contains(dialog->Directory->visualRect(deeper)));
    // The next row is "leaf"; scrolling only as far as the current folder would hide what can be
    // entered from it.
    EXPECT_TRUE(
        inSight.contains(dialog->Directory->visualRect(deeper.siblingAtRow(deeper.row() + 1))));

    // Up to "/" through the folder list: the drive shown is the one that holds "/".
    emit dialog->Directory->activated(dialog->Directory->model()->index(0, 0));
    Listed(dialog);
    EXPECT_EQ(dialog->DirectoryPath(), "/");
    EXPECT_EQ(dialog->Drive->currentText(), "/");
    // The drives are real volumes, not the system's own file systems.
    for (int i = 0; i < dialog->Drive->count(); ++i) {
        const QString drive = dialog->Drive->itemText(i);
        for (const char* system : {"/proc", "/sys", "/dev", "/run"}) {
            // The slash is added so that only whole path parts count: "/dev" and "/dev/shm" are
            // caught, a volume at "/devices" is not.
            EXPECT_FALSE(drive == system || drive.startsWith(QString(system) + "/"))
                << drive.toStdString();
        }
    }
}

// Read and handed over in many batches: every entry arrives once, in name order.
TEST_F(LoadFileTest, AFolderOfManyEntriesIsListedWholeInOrder) {
    const QByteArray many = rootBytes + "/many";
    ASSERT_EQ(::mkdir(many, 0755), 0);
    constexpr int kEach = 3000;
    QStringList folders, files;
    for (int i = 0; i < kEach; ++i) {
        // Numbers in a scrambled order, so that the folder does not hand them out sorted.
        const QByteArray number = QByteArray::number((i * 7919) % kEach).rightJustified(5, '0');
        ASSERT_EQ(::mkdir(many + "/d" + number, 0755), 0);
        WriteRaw(many + "/f" + number + ".txt", "");
        folders.append("d" + QString::number(i).rightJustified(5, '0'));
        files.append("f" + QString::number(i).rightJustified(5, '0') + ".txt");
    }
    LoadFile* dialog = Open();
    dialog->ChangeDirectory(many);
    Listed(dialog);
    EXPECT_EQ(Names(dialog->FileList), files);
    // The folders leading to "many" come first in this list, so the comparison starts after it.
    EXPECT_EQ(Names(dialog->Directory).mid(Names(dialog->Directory).indexOf("many") + 1), folders);
}

TEST_F(LoadFileTest, TypingLettersJumpsToAFolder) {
    QDir(root).mkdir("zeta");
    QDir(root).mkdir("Sabbia");
    LoadFile* dialog = Open();
    dialog->Directory->setFocus();
    QTest::keyClicks(dialog->Directory, "ze");
    EXPECT_EQ(dialog->Directory->currentIndex().data().toString(), "zeta");
    // Letters typed in quick succession add up to one search. Without the pause "su" would extend
    // "ze" to "zesu" and find nothing.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);  // a new search
    // Two letters are needed, as "Sabbia" also begins with an s when case is ignored.
    QTest::keyClicks(dialog->Directory, "su");
    EXPECT_EQ(dialog->Directory->currentIndex().data().toString(), "sub");
    QTest::keyClick(dialog->Directory, Qt::Key_Return);
    Listed(dialog);
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes + "/sub");
}

TEST_F(LoadFileTest, NamesThatAreNotUtf8AreListedAndOpenedByTheirBytes) {
    // The temporary folder cannot remove names that are not UTF-8 itself.
    struct Cleanup {
        QByteArray at;
        ~Cleanup() {
            // The file inside the folder is removed before the folder, since rmdir takes only an
            // empty one. This runs when the test body ends, also after a failed ASSERT, and so
            // before the fixture's folder is removed.
            for (const char* name : {"/\xFF.txt", "/lone \xC3.txt", "/dir \xFF/in \xC3.txt"}) {
                ::unlink(at + name);
            }
            ::rmdir(at + "/dir \xFF");
        }
    } cleanup{rootBytes};
    WriteRaw(rootBytes + "/\xFF.txt", "ff bytes");
    WriteRaw(rootBytes + "/lone \xC3.txt", "a lone lead byte");
    ASSERT_EQ(::mkdir(rootBytes + "/dir \xFF", 0755), 0);
    WriteRaw(rootBytes + "/dir \xFF/in \xC3.txt", "inside");
    LoadFile* dialog = Open();
    EXPECT_TRUE(Names(dialog->FileList).contains(kReplacement + ".txt"));
    EXPECT_TRUE(Names(dialog->FileList).contains("lone " + kReplacement + ".txt"));
    // Valid only if exactly one row shows this name, so it also proves that the folder is listed
    // once.
    ASSERT_TRUE(Find(dialog->Directory, "dir " + kReplacement).isValid());

    // The shown name has lost the real byte, so the folder can be entered only if the row still
    // carries its path as bytes.
    emit dialog->Directory->activated(Find(dialog->Directory, "dir " + kReplacement));
    Listed(dialog);
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes + "/dir \xFF");
    EXPECT_EQ(dialog->Directory->currentIndex().data().toString(), "dir " + kReplacement);
    EXPECT_EQ(Names(dialog->FileList), QStringList{"in " + kReplacement + ".txt"});
    Select(dialog, "in " + kReplacement + ".txt");
    ClickLoad(dialog);
    EXPECT_EQ(*window->InTesto.InTesto, "inside");

    // A newly opened dialog starts in the window's folder again, not in the subfolder where the
    // last one was left.
    LoadNamed("lone " + kReplacement + ".txt");
    EXPECT_EQ(*window->InTesto.InTesto, "a lone lead byte");
    LoadNamed(kReplacement + ".txt");
    EXPECT_EQ(*window->InTesto.InTesto, "ff bytes");
}

// Everything below `folder`, hidden files included, with the size of each file, a line each.
std::string Listing(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        found.append(entry.filePath() + " " + QString::number(entry.size()));
    }
    found.sort();
    return found.join('\n').toStdString();
}

// The program keeps no state: a load through the dialog, a run and a save through the save
// dialog (whose toolkit would keep its history in QtProject.conf) leave the home folder, which
// the tests make their own, as it was.
TEST_F(LoadFileTest, ALoadARunAndASaveWriteNothingInTheHomeFolder) {
    const QString home = QDir::homePath();
    ASSERT_TRUE(home.startsWith(QDir::tempPath())) << home.toStdString();
    ASSERT_EQ(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), home + "/.config");
    const std::string before = Listing(home);

    LoadNamed("b.txt");
    QTest::mouseClick(window->Start, Qt::LeftButton);
    ASSERT_FALSE(window->Destinazione->Bytes().empty());
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window->Load, Qt::Key_S, Qt::ControlModifier);
    QPointer<QFileDialog> save = window->findChild<QFileDialog*>();
    ASSERT_FALSE(save.isNull());
    save->setDirectory(root + "/sub");
    save->selectFile("uscita.txt");
    static_cast<QDialog*>(save.data())->accept();
    // Destroyed, when the toolkit writes its history.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return save.isNull(); }));
    ASSERT_TRUE(
        testing_support::WaitUntil([&] { return QFileInfo::exists(root + "/sub/uscita.txt"); }));

    EXPECT_EQ(Listing(home), before);
    EXPECT_FALSE(QFileInfo::exists(home + "/.config/QtProject.conf"));
}

TEST_F(LoadFileTest, LoadsAndReplacesTheText) {
    LoadNamed("A.TXT");
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->Start->isEnabled());
    EXPECT_EQ(*window->InTesto.InTesto, "primo testo\r\ncon due righe");
    // 11 characters, 2 for the line end and 13 more: the carriage return and the line feed are
    // both kept and counted.
    EXPECT_EQ(window->InTesto.NLettere, 26);
    EXPECT_EQ(window->InCar->text(), "26");
    EXPECT_EQ(window->Origine->Text(), "primo testo\r\ncon due righe");
    EXPECT_EQ(window->focusWidget(), window->Load);  // where the keyboard left off

    LoadNamed("c.Txt");  // empty: still loads, and Start stays usable
    EXPECT_EQ(window->InCar->text(), "0");
    EXPECT_TRUE(window->Start->isEnabled());

    LoadFile* dialog = Open();
    dialog->close();  // by the window manager: acts as Exit
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->focusWidget(), window->Load);
    EXPECT_EQ(window->InCar->text(), "0");
}

TEST_F(LoadFileTest, AFileThatCannotBeReadGivesTheReasonAndChangesNothing) {
    // Gives the window a known text, so that each refusal below can be seen to leave it alone.
    LoadNamed("b.txt");
    const QByteArray at = rootBytes + "/";
    ASSERT_EQ(::mkfifo(at + "fifo.txt", 0600), 0);
    ASSERT_EQ(::symlink("loop.txt", at + "loop.txt"), 0);
    ASSERT_EQ(::symlink("/dev/zero", at + "zero.txt"), 0);
    ASSERT_EQ(::symlink("nowhere", at + "broken.txt"), 0);
    WriteFile(root, "vanishing.txt", "soon gone");
    WriteFile(root, "huge.txt", " ");
    // 2^31 is 2147483648, one byte over the limit. The shift is done in 64 bits because it would
    // overflow an int.
    ASSERT_TRUE(QFile::resize(root + "/huge.txt", qint64{1} << 31));  // sparse: no disk used
    WriteFile(root, "turned.txt", "soon a folder");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = at + "socket.txt";
    // Strictly less, so that one zero byte of the cleared address remains after the path and ends
    // it.
    ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(),
                static_cast<std::size_t>(socketPath.size()));
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Opened while "vanishing.txt" and "turned.txt" are still ordinary files, so both are in the
    // list when they change below.
    LoadFile* dialog = Open();
    const std::vector<std::pair<QString, QString>> cases = {
        {"fifo.txt", "not a regular file but a FIFO"},
        {"socket.txt", "not a regular file but a socket"},
        {"zero.txt", "not a regular file but a character device"},
        {"loop.txt", "too many levels of symbolic links"},
        {"broken.txt", "no such file"},
        {"vanishing.txt", "no such file"},
        {"turned.txt", "it is a folder"},
        {"huge.txt", "larger than 2147483647 bytes"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name.toStdString());
        // Changed only now, right before the pick, so that the row clicked is one listed earlier
        // and the load itself has to find out.
        if (name == "vanishing.txt") QFile::remove(root + "/" + name);
        if (name == "turned.txt") {
            QFile::remove(root + "/" + name);
            QDir(root).mkdir(name);
        }
        const QString message = RefusalOf(dialog, name);
        EXPECT_TRUE(message.contains("\"" + name + "\"")) << message.toStdString();
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        // The cases share one dialog, so each refusal must leave it open and ready for the next
        // pick.
        EXPECT_EQ(window->Dialog(), dialog);
        EXPECT_TRUE(dialog->Tasto[1]->isEnabled());
        // The wait cursor set for the load must be taken off again after a failure.
        EXPECT_FALSE(dialog->Tasto[0]->testAttribute(Qt::WA_SetCursor));
        EXPECT_FALSE(window->isEnabled());
        ExpectTextUnchanged("secondo testo");
    }
    ::close(socketFd);
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(LoadFileTest, AFolderThatCannotBeOpenedIsReportedAndLeftAlone) {
    LoadFile* dialog = Open();
    MessageBoxCatcher boxes;
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {rootBytes + "/missing", "no such file or folder"},
        {rootBytes + "/b.txt", "not a folder"},
    };
    for (const auto& [path, reason] : cases) {
        // The catcher collects the boxes of every case, so each one waits for the count to grow
        // and then reads the last text.
        const qsizetype before = boxes.Texts().size();
        dialog->ChangeDirectory(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Texts().size() > before; }));
        EXPECT_TRUE(boxes.Texts().back().contains(reason)) << boxes.Texts().back().toStdString();
        // The dialog moves only to a folder it could open; on failure the path and the list of
        // files stay as they were.
        EXPECT_EQ(dialog->DirectoryPath(), rootBytes);
        EXPECT_TRUE(Names(dialog->FileList).contains("b.txt"));
        EXPECT_FALSE(dialog->Listing());
    }
}

TEST_F(LoadFileTest, AFolderWithoutPermissionIsReported) {
    // Mode 0 does not stop root, so the refusal expected here would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every folder whatever its permissions";
    QDir(root).mkdir("closed");
    ASSERT_EQ(::chmod(rootBytes + "/closed", 0), 0);
    LoadFile* dialog = Open();
    MessageBoxCatcher boxes;
    dialog->ChangeDirectory(rootBytes + "/closed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().isEmpty(); }));
    EXPECT_TRUE(boxes.Texts().front().contains("permission denied"));
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes);
    ::chmod(rootBytes + "/closed", 0755);
}

TEST_F(LoadFileTest, TheWindowAnswersDuringALoadAndClosingDropsIt) {
    LoadNamed("b.txt");
    // Sparse, so that it takes no disk, but long enough to read that the load is still going
    // when the next events arrive.
    WriteFile(root, "big.txt", " ");
    // 2^30 bytes is half of the size that is refused, so this file is accepted and the read really
    // starts.
    ASSERT_TRUE(QFile::resize(root + "/big.txt", qint64{1} << 30));
    LoadFile* dialog = Open();
    Select(dialog, "big.txt");
    QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
    // True straight after the click, so the read goes on in the background and has not held up the
    // click.
    ASSERT_TRUE(dialog->Loading());
    EXPECT_FALSE(dialog->Tasto[1]->isEnabled());
    EXPECT_TRUE(dialog->Tasto[0]->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(dialog->Tasto[0]->cursor().shape(), Qt::WaitCursor);
    QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);  // a second click starts nothing
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog->FileList, Qt::Key_Escape);  // nor Escape, as Exit is off
    ASSERT_EQ(window->Dialog(), dialog);
    EXPECT_TRUE(dialog->Loading());
    // Closing the window is not stopped by the disabled Exit button, so it must work in the middle
    // of a read.
    dialog->close();  // by the window manager
    EXPECT_EQ(window->Dialog(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    // Gives a result that was already on its way time to arrive; it must not reach the main
    // window.
    QTest::qWait(50);
    ExpectTextUnchanged("secondo testo");

    // The main window closed while the dialog reads: the read is dropped with the dialog.
    dialog = Open();
    Select(dialog, "big.txt");
    QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
    ASSERT_TRUE(dialog->Loading());
    // A QPointer turns null when its object is destroyed, so it can be asked after the close, when
    // the plain pointer could not.
    QPointer<LoadFile> watched(dialog);
    window->close();
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(window->isVisible());
    // Destroys the window here, within the test, to show that this goes through after the dropped
    // read. Nothing after this line may use it.
    window.reset();
}

TEST_F(LoadFileTest, ASecondLoadKeepsTheLastRunOnScreen) {
    WriteFile(root, "long.txt", "the cat sat on the mat and the rat sat on the cat. the cat s");
    LoadNamed("long.txt");
    QTest::mouseClick(window->Start, Qt::LeftButton);
    // The values of this run are remembered and compared with themselves later, so the test does
    // not depend on what the random choice wrote.
    const QString output = window->Destinazione->Text();
    const QString count = window->OutCarDone->text();
    const QString current = window->TextAtt->text();
    LoadNamed("b.txt");
    EXPECT_EQ(window->Origine->Text(), "secondo testo");
    EXPECT_EQ(window->Destinazione->Text(), output);
    EXPECT_EQ(window->OutCarDone->text(), count);
    EXPECT_EQ(window->TextAtt->text(), current);
}

TEST_F(LoadFileTest, HostileFilesLoadAndRunOrAreRefusedClearly) {
    QByteArray everyByte;
    // Includes the zero byte, so a text handled as a zero-terminated string would come out short;
    // the count of 512 below rules that out.
    for (int c = 0; c < 256; ++c) everyByte.append(static_cast<char>(c));
    WriteFile(root, "bytes.txt", everyByte + everyByte);
    WriteFile(root, "brackets.txt", "[]()\"{}<> \"\"(( ))");
    WriteFile(root, "crs.txt", QByteArray(300, '\r'));
    WriteFile(root, QString::fromUtf8("l'\"aria\" è bella.txt"),
              "una frase con degli spazi dentro");
    // Fixes the random choice before the first run, so that the runs are the same every time.
    window->FixedRandomSeed = 8;

    LoadNamed("bytes.txt");
    EXPECT_EQ(window->InCar->text(), "512");
    QTest::mouseClick(window->Start, Qt::LeftButton);
    // Compared in bytes, because single bytes above 127 are not UTF-8 and decoded text could have
    // another length.
    EXPECT_EQ(static_cast<qlonglong>(window->Destinazione->Bytes().size()),
              window->OutCarDone->text().toLongLong());

    const QString output = window->Destinazione->Text();
    for (const QString name : {"c.Txt", "crs.txt", "brackets.txt"}) {
        LoadNamed(name);
        // The bracket text fails only with this box checked; the empty file and the carriage
        // returns have no space in any case.
        window->Check[0]->setChecked(name == "brackets.txt");
        MessageBoxCatcher boxes;
        QTest::mouseClick(window->Start, Qt::LeftButton);
        // Read without waiting: Start has to report a text it cannot use before the click returns.
        ASSERT_EQ(boxes.Texts().size(), 1) << name.toStdString();
        EXPECT_TRUE(boxes.Texts().front().contains("spazio"));
        // A refused run leaves the output of the last good one on screen.
        EXPECT_EQ(window->Destinazione->Text(), output);
    }
    window->Check[0]->setChecked(false);
    LoadNamed(QString::fromUtf8("l'\"aria\" è bella.txt"));
    EXPECT_EQ(window->InCar->text(), "32");
}

// A dialog window, transient for the main window and not modal, that a screen reader hears as a
// dialog with its lists and drive box named.
TEST_F(LoadFileTest, IsADialogThatAScreenReaderNames) {
    testing_support::AccessibilityRecorder screenReader;
    LoadFile* dialog = Open();
    EXPECT_EQ(dialog->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window->windowHandle());
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::Dialog);
    EXPECT_EQ(shown->text(QAccessible::Name), "Load Text File");
    const std::vector<std::tuple<QWidget*, QAccessible::Role, QString>> controls = {
        {dialog->Directory, QAccessible::List, "Folders"},
        {dialog->FileList, QAccessible::List, "Files"},
        // As a stock combo box is heard: by the item chosen.
        {dialog->Drive, QAccessible::ComboBox, dialog->Drive->currentText()},
    };
    for (const auto& [control, role, name] : controls) {
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(heard, nullptr) << name.toStdString();
        EXPECT_EQ(heard->role(), role) << name.toStdString();
        EXPECT_EQ(heard->text(QAccessible::Name), name);
    }
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
}

// The drive box answers a screen reader as a stock combo box does: the drive chosen as its name
// and value, what it is for as its description, its list of drives as its child, and a change
// of drive told as it happens.
TEST_F(LoadFileTest, AScreenReaderHearsTheDriveChosenAndTheDrives) {
    testing_support::AccessibilityRecorder screenReader;
    LoadFile* dialog = Open();
    QComboBox* drive = dialog->Drive;
    ASSERT_GT(drive->count(), 0);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(drive);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::ComboBox);
    EXPECT_EQ(heard->text(QAccessible::Name), drive->currentText());
    EXPECT_EQ(heard->text(QAccessible::Value), drive->currentText());
    EXPECT_EQ(heard->text(QAccessible::Description), "Drive");
    ASSERT_GE(heard->childCount(), 1);
    QAccessibleInterface* list = heard->child(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    QStringList listed;
    for (int i = 0; i < list->childCount(); ++i)
        listed.append(list->child(i)->text(QAccessible::Name));
    QStringList drives;
    for (int i = 0; i < drive->count(); ++i) drives.append(drive->itemText(i));
    EXPECT_EQ(listed, drives);

    // Another drive chosen (one more put in the list where this machine has a single one).
    if (drive->count() == 1) drive->addItem(root);
    screenReader.Clear();
    drive->setCurrentIndex(1);
    EXPECT_EQ(heard->text(QAccessible::Name), drive->itemText(1));
    bool told = false;
    for (const auto& event : screenReader.EventsOf(drive)) {
        told = told || (event.type == QAccessible::ValueChanged &&
                        event.value.toString() == drive->itemText(1));
    }
    EXPECT_TRUE(told);
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
}

// Return and keypad Enter press the button that has the focus; Return or a double click on a
// file loads it as Load does, and on a folder enters it.
TEST_F(LoadFileTest, ReturnAndDoubleClicksActAsTheirButtons) {
    // Activation and focus are granted by the window system some time after they are asked for,
    // and a key sent earlier could go astray.
    const auto focused = [](LoadFile* dialog, QWidget* control) {
        QApplication::setActiveWindow(dialog);
        control->setFocus();
        const bool has = QTest::qWaitFor([control] { return control->hasFocus(); });
        fprintf(stderr, "focus %d\n", int(has));
        return has;
    };
    // The dialog closes once the file is read, and the window shows it.
    const auto Loaded = [this](const QString& text) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->Dialog() == nullptr; }));
        ExpectTextUnchanged(text);
    };
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        LoadFile* dialog = Open();
        ASSERT_TRUE(focused(dialog, dialog->Tasto[1]));
        // A real keypad Enter carries this modifier, so a handler that looks for plain keys only
        // would be found out.
        QTest::keyClick(dialog->Tasto[1], key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(window->Dialog(), nullptr);
        EXPECT_TRUE(window->isEnabled());
    }

    LoadFile* dialog = Open();
    // A disabled button cannot take the focus, so a file is chosen before Load is focused.
    dialog->FileList->setCurrentIndex(Find(dialog->FileList, "b.txt"));
    ASSERT_TRUE(focused(dialog, dialog->Tasto[0]));
    QTest::keyClick(dialog->Tasto[0], Qt::Key_Enter, Qt::KeypadModifier);
    Loaded("secondo testo");

    dialog = Open();
    ASSERT_TRUE(focused(dialog, dialog->FileList));
    dialog->FileList->setCurrentIndex(Find(dialog->FileList, "A.TXT"));
    QTest::keyClick(dialog->FileList, Qt::Key_Return);
    Loaded("primo testo\r\ncon due righe");

    dialog = Open();
    DoubleClick(dialog->FileList, Find(dialog->FileList, "c.Txt"));
    // An empty file loads like any other, so the double click closes the dialog and clears the
    // text.
    Loaded("");

    dialog = Open();
    ASSERT_TRUE(focused(dialog, dialog->Directory));
    dialog->Directory->setCurrentIndex(Find(dialog->Directory, "sub"));
    QTest::keyClick(dialog->Directory, Qt::Key_Return);
    // Compared before waiting: the path changes with the key press, while the files follow when
    // the listing is done.
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes + "/sub");
    Listed(dialog);
    EXPECT_EQ(Names(dialog->FileList), QStringList{"inner.txt"});
    // The last part of the root path is one of the leading folders above "sub", so the double
    // click on it goes up.
    const QModelIndex up = Find(dialog->Directory, QFileInfo(root).fileName());
    ASSERT_TRUE(up.isValid());
    DoubleClick(dialog->Directory, up);
    EXPECT_EQ(dialog->DirectoryPath(), rootBytes);
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
}

// A file made or removed while the dialog is open shows in the file list, and the file chosen
// stays chosen.
TEST_F(LoadFileTest, TheFileListFollowsTheFolder) {
    LoadFile* dialog = Open();
    Select(dialog, "b.txt");
    WriteFile(root, "nuovo.txt", "appena scritto");
    QFile::remove(root + "/c.Txt");
    // Nothing is asked of the dialog here, so the new name can appear only if it watches the
    // folder itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Names(dialog->FileList).contains("nuovo.txt"); }));
    Listed(dialog);
    EXPECT_EQ(Names(dialog->FileList), (QStringList{"A.TXT", "b.txt", "nuovo.txt"}));
    // The new listing must put the choice back by name, as "c.Txt" has gone and "nuovo.txt" has
    // been added around it.
    const QModelIndexList chosen = dialog->FileList->selectionModel()->selectedIndexes();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front().data().toString(), "b.txt");
    EXPECT_TRUE(dialog->Tasto[0]->isEnabled());
    Select(dialog, "nuovo.txt");
    ClickLoad(dialog);
    ExpectTextUnchanged("appena scritto");
}

// What a message says of a path: a path too long as a whole, a folder the list still shows that
// has become a file, a name with a line feed in it; each on lines that fit the box.
TEST_F(LoadFileTest, MessagesSayWhatIsWrongWithThePathOnLinesThatFit) {
    // Listed as a folder first and replaced by a file after Open, so that the list and the disk
    // disagree.
    QDir(root).mkdir("gone");
    const QByteArray feed = rootBytes + "/line\nfeed.txt";
    WriteRaw(feed, "x");
    LoadFile* dialog = Open();
    ASSERT_TRUE(Find(dialog->FileList, "line\nfeed.txt").isValid());
    QDir(root).rmdir("gone");
    WriteFile(root, "gone", "a file now");
    ::unlink(feed.constData());

    MessageBoxCatcher boxes;
    // Runs one action and returns the first message it causes. The count taken before the action
    // is also the index of that message.
    const auto message = [&](const std::function<void()>& act) {
        const qsizetype before = boxes.Texts().size();
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.Texts().size() > before; }));
        return boxes.Texts().value(before);
    };
    // PATH_MAX counts the ending zero, so a path of more bytes than that is too long. Every part
    // is the short name "folder", so only the whole can be at fault.
    QByteArray deep = rootBytes;
    while (deep.size() <= PATH_MAX) deep += "/folder";
    const QString tooDeep = message([&] { dialog->ChangeDirectory(deep); });
    EXPECT_TRUE(tooDeep.contains("its path is too long")) << tooDeep.toStdString();
    // Here the whole path is short and one name of 300 bytes is beyond the 255 that common file
    // systems allow, so the message must blame the name.
    const QString tooLong =
        message([&] { dialog->ChangeDirectory(rootBytes + "/" + QByteArray(300, 'n')); });
    EXPECT_TRUE(tooLong.contains("its name is too long")) << tooLong.toStdString();
    for (const QString& said : {tooDeep, tooLong}) {
        // Text wraps at spaces, so no stretch without one may be longer than 64 characters.
        for (const QString& run : said.split(' ')) {
            EXPECT_LE(run.size(), 64) << said.toStdString();
        }
        // The ellipsis shows that the long path was cut and not printed whole.
        EXPECT_TRUE(said.contains(QChar(0x2026))) << said.toStdString();
    }

    // As opening it from the list does before the list is read again.
    const QString turned = message([&] { dialog->ChangeDirectory(rootBytes + "/gone"); });
    EXPECT_TRUE(turned.contains("it is a file, not a folder")) << turned.toStdString();

    // The folder was read again for the changes: the name is picked as it was listed.
    const QString unlisted = message([&] {
        Listed(dialog);
        dialog->FileList->setCurrentIndex(Find(dialog->FileList, "b.txt"));
        // The file is made again and waited for, then deleted right before the click, so a listed
        // name is gone by the time it is loaded.
        WriteRaw(feed, "y");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Find(dialog->FileList, "line\nfeed.txt").isValid(); }));
        Listed(dialog);
        ::unlink(feed.constData());
        Select(dialog, "line\nfeed.txt");
        QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
    });
    // The line feed is shown as a backslash and an n, which keeps the message on one line.
    EXPECT_EQ(unlisted, "Cannot load \"line\\nfeed.txt\": no such file or folder.");
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
}

// The path of each row is just its name here, which is enough for rows that no test enters.
std::vector<EntryListModel::TopRow> Top(const QStringList& names) {
    std::vector<EntryListModel::TopRow> top;
    for (const QString& name : names) top.push_back({name, name.toUtf8()});
    return top;
}

// Appends the names in the order given, as a folder hands them out; Merged is what puts them in
// order.
ciarlotto_ui::FolderEntries Unsorted(const QList<QByteArray>& names) {
    ciarlotto_ui::FolderEntries entries("/folder");
    for (const QByteArray& name : names) entries.Append(name.toStdString());
    return entries;
}

// Merging into an empty list sorts the names. The result is shared and constant, so a model can
// hold it while the next, longer list is built.
ciarlotto_ui::EntryList List(const QStringList& names) {
    QList<QByteArray> bytes;
    for (const QString& name : names) bytes.append(name.toUtf8());
    return std::make_shared<const ciarlotto_ui::FolderEntries>(ciarlotto_ui::FolderEntries::Merged(
        ciarlotto_ui::FolderEntries("/folder"), Unsorted(bytes)));
}

QStringList ShownNames(const ciarlotto_ui::FolderEntries& entries) {
    QStringList names;
    for (std::size_t i = 0; i < entries.size(); ++i) names.append(entries.Shown(i));
    return names;
}

// Later names may sort anywhere among the earlier ones; the list stays in name order and the row
// the user chose stays chosen, wherever the grown lists push it.
TEST(EntryListModelTest, GrowsKeepingTheChosenRow) {
    EntryListModel model{QIcon(), QIcon()};
    QListView view;
    view.setModel(&model);
    // Two rows stay on top, and the 2 is the indent of the rows that Grow adds below them.
    model.Reset(Top({"/", "folder"}), 2);
    model.Grow(List({"delta", "Bravo", "golf"}));
    // Rows 0 and 1 are the top ones, "Bravo" is row 2 and "delta" row 3.
    view.setCurrentIndex(model.index(3, 0));  // "delta"
    ASSERT_EQ(view.currentIndex().data().toString(), "delta");
    // Each call passes the whole list so far and not just the new names. "delta" moves from row 3
    // to 5 here and to 6 with the next list.
    model.Grow(List({"delta", "Bravo", "golf", "alpha", "echo", "Charlie"}));
    model.Grow(
        List({"delta", "Bravo", "golf", "alpha", "echo", "Charlie", "hotel", "foxtrot", "0"}));
    EXPECT_EQ(Names(&view), (QStringList{"/", "folder", "0", "alpha", "Bravo", "Charlie", "delta",
                                         "echo", "foxtrot", "golf", "hotel"}));
    EXPECT_EQ(view.currentIndex().data().toString(), "delta");
    EXPECT_TRUE(view.selectionModel()->isSelected(view.currentIndex()));
    // The path is put together from the folder and the name, though the model was given only
    // names.
    EXPECT_EQ(model.index(6, 0).data(EntryListModel::kPathRole).toByteArray(), "/folder/delta");
    EXPECT_EQ(model.index(1, 0).data(EntryListModel::kIndentRole).toInt(), 1);
    EXPECT_EQ(model.index(6, 0).data(EntryListModel::kIndentRole).toInt(), 2);
    model.Reset({}, 0);
    EXPECT_EQ(model.rowCount(), 0);
    // A selection must not outlive its rows, or the view would point into an empty list.
    EXPECT_FALSE(view.selectionModel()->hasSelection());
}

// A list merged from batches is the whole folder in order: by the folded name, then by the exact
// bytes (so names that differ only in case, or in bytes that are not UTF-8, keep one order), with
// every name and path byte for byte as the folder gave it.
TEST(FolderEntriesTest, MergedBatchesKeepEveryNameInOrder) {
    // The literal is split before the "e", because a hexadecimal escape would take that letter as
    // one more digit.
    const QList<QByteArray> first = {"delta", "Bravo", "bravo",
                                     "Stra\xc3\x9f"
                                     "e",
                                     "\xff.txt"};
    const QList<QByteArray> second = {"BRAVO", "alpha", "strasse", "\xfe.txt", "Zulu", "delta2"};
    const auto once = ciarlotto_ui::FolderEntries::Merged(ciarlotto_ui::FolderEntries("/folder"),
                                                          Unsorted(first));
    const auto both = ciarlotto_ui::FolderEntries::Merged(once, Unsorted(second));
    ASSERT_EQ(both.size(), 11u);
    // Each entry must come strictly before the next, which rules out equal entries as well as a
    // wrong order.
    for (std::size_t i = 1; i < both.size(); ++i) {
        EXPECT_TRUE(ciarlotto_ui::EntryBefore(both[i - 1], both[i])) << i;
    }
    // Case is folded letter by letter ("ß" stays, after "s"); the replacement mark sorts after
    // every letter.
    EXPECT_EQ(ShownNames(both),
              (QStringList{"alpha", "BRAVO", "Bravo", "bravo", "delta", "delta2", "strasse",
                           QString::fromUtf8("Stra\xc3\x9f"
                                             "e"),
                           "Zulu", QString::fromUtf8("\xef\xbf\xbd.txt"),
                           QString::fromUtf8("\xef\xbf\xbd.txt")}));
    EXPECT_EQ(both.Path(0), QByteArray("/folder/alpha"));
    // Rows 9 and 10 look the same; the byte fe before ff orders them, and only the paths tell them
    // apart.
    EXPECT_EQ(both.Path(9), QByteArray("/folder/\xfe.txt"));
    EXPECT_EQ(both.Path(10), QByteArray("/folder/\xff.txt"));
}

// Ten thousands of names, merged in doubling batches as a reader hands them over, come out as
// one sorted list of all of them.
TEST(FolderEntriesTest, ALongFolderMergesWhole) {
    ciarlotto_ui::FolderEntries all("/folder");
    QList<QByteArray> batch;
    int next = 0;
    // Batches of 256, 512 and so on: seven full ones hold 32512 names, and the eighth stops after
    // the remaining 17488.
    for (int size = 256; next < 50000; size *= 2) {
        batch.clear();
        for (int i = 0; i < size && next < 50000; ++i, ++next) {
            // 7919 shares no factor with 50000, so every number from 0 to 49999 comes up once. The
            // largest product is about 396 million and fits an int.
            batch.append("file" + QByteArray::number((next * 7919) % 50000) + ".txt");
        }
        all = ciarlotto_ui::FolderEntries::Merged(all, Unsorted(batch));
    }
    ASSERT_EQ(all.size(), 50000u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        // An ASSERT, so that a broken order is reported once and not for thousands of pairs.
        ASSERT_TRUE(ciarlotto_ui::EntryBefore(all[i - 1], all[i])) << i;
    }
    EXPECT_EQ(all.Shown(0), "file0.txt");
    // The numbers are not padded, so they sort as text. Five-digit numbers begin with 4 at most,
    // and the dot sorts before the digits, so "file999.txt" comes before "file9999.txt", the last.
    EXPECT_EQ(all.Shown(all.size() - 1), "file9999.txt");
}

TEST(DriveListTest, TheDriveOfAFolderIsTheLongestMountPointHoldingIt) {
    const QStringList roots = {"/", "/media/usb", "/media/usb2", "/home"};
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"/", 0},           {"/tmp/x", 0},         {"/media/usb", 1}, {"/media/usb/a/b", 1},
        {"/media/usb2", 2}, {"/media/usb2x/a", 0}, {"/home/me", 3},   {"/homework", 0},
    };
    for (const auto& [path, drive] : cases) {
        EXPECT_EQ(ciarlotto_ui::DriveHolding(path, roots), drive) << path.toStdString();
    }
    const QStringList drives = ciarlotto_ui::DriveRoots();
    // The first element of an empty list must not be read, so the test stops here if there is
    // none.
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.front(), "/");
}

}  // namespace
