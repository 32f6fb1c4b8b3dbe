#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QTest>

#include "tests/ui_support.h"
#include "ui/load_file.h"
#include "ui/main_window.h"
#include "ui/twips.h"

namespace {

using ciarlotto_ui::LoadFile;
using ciarlotto_ui::Main;
using testing_support::MessageBoxCatcher;
using testing_support::WriteFile;

QStringList Names(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names.append(list->item(i)->text().trimmed());
    return names;
}

class LoadFileTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        root = folder.path();
        WriteFile(root, "b.txt", "secondo testo");
        WriteFile(root, "A.TXT", "primo testo\r\ncon due righe");
        WriteFile(root, "c.Txt", "");
        WriteFile(root, "notes.md", "not listed");
        QDir(root).mkdir("sub");
        QDir(root).mkdir("folder.txt");
        WriteFile(root + "/sub", "inner.txt", "dentro");
        window = std::make_unique<Main>(root);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    LoadFile* Open() {
        QTest::mouseClick(window->Load, Qt::LeftButton);
        LoadFile* dialog = window->Dialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_FALSE(window->isEnabled());
        return dialog;
    }

    void Select(LoadFile* dialog, const QString& name) {
        const auto found = dialog->FileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        const QRect at = dialog->FileList->visualItemRect(found.front());
        QTest::mouseClick(dialog->FileList->viewport(), Qt::LeftButton, {}, at.center());
    }

    void LoadNamed(const QString& name) {
        LoadFile* dialog = Open();
        Select(dialog, name);
        QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
    }

    QTemporaryDir folder;
    QString root;
    std::unique_ptr<Main> window;
};

TEST_F(LoadFileTest, OpensAtTheGivenFolderWithItsTextFiles) {
    LoadFile* dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Load Text File");
    EXPECT_EQ(dialog->size(), QSize(265, 276));
    EXPECT_EQ(dialog->Tasto[0]->geometry(), ciarlotto_ui::Twips(120, 3480, 1095, 615));
    EXPECT_EQ(dialog->Tasto[0]->toolTip(), "Loads data from selected file");
    EXPECT_EQ(dialog->Tasto[1]->toolTip(), "Back to previous window");
    EXPECT_EQ(dialog->DirectoryPath(), QDir(root).absolutePath());
    EXPECT_EQ(Names(dialog->FileList), (QStringList{"A.TXT", "b.txt", "c.Txt"}));
    EXPECT_FALSE(dialog->Tasto[0]->isEnabled());
    EXPECT_TRUE(Names(dialog->Directory).contains("sub"));
    EXPECT_EQ(Names(dialog->Directory).front(), "/");
    EXPECT_FALSE(dialog->Drive->currentText().isEmpty());

    Select(dialog, "b.txt");
    EXPECT_TRUE(dialog->Tasto[0]->isEnabled());
    dialog->ChangeDirectory(root + "/sub");
    EXPECT_FALSE(dialog->Tasto[0]->isEnabled());
    EXPECT_EQ(dialog->FileListPath(), root + "/sub");
    EXPECT_EQ(Names(dialog->FileList), QStringList{"inner.txt"});
    // Opening an ancestor from the list moves back up.
    const auto up = dialog->Directory->findItems(QDir(root).dirName(), Qt::MatchEndsWith);
    ASSERT_FALSE(up.isEmpty());
    emit dialog->Directory->itemActivated(up.front());
    EXPECT_EQ(dialog->DirectoryPath(), QDir(root).absolutePath());

    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);  // Exit
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->Start->isEnabled());
    QTRY_VERIFY(window->Dialog() == nullptr);
}

TEST_F(LoadFileTest, LoadsAndReplacesTheText) {
    LoadNamed("A.TXT");
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->Start->isEnabled());
    EXPECT_EQ(*window->InTesto.InTesto, "primo testo\r\ncon due righe");
    EXPECT_EQ(window->InTesto.NLettere, 26);
    EXPECT_EQ(window->InCar->text(), "26");
    EXPECT_EQ(window->Origine->Text(), "primo testo\r\ncon due righe");
    QTRY_VERIFY(window->Dialog() == nullptr);

    LoadNamed("c.Txt");  // empty: still loads, and Start stays usable
    EXPECT_EQ(window->InCar->text(), "0");
    EXPECT_TRUE(window->Start->isEnabled());

    LoadFile* dialog = Open();
    dialog->close();  // by the window manager: acts as Exit
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->InCar->text(), "0");
}

TEST_F(LoadFileTest, AFileThatCannotBeReadLeavesEverythingAsItWas) {
    LoadNamed("b.txt");
    ASSERT_EQ(window->InCar->text(), "13");
    ASSERT_EQ(::mkfifo((root + "/fifo.txt").toLocal8Bit().constData(), 0600), 0);
    WriteFile(root, "vanishing.txt", "soon gone");
    WriteFile(root, "huge.txt", " ");
    ASSERT_TRUE(QFile::resize(root + "/huge.txt", qint64{1} << 31));  // sparse: no disk used
    LoadFile* dialog = Open();
    EXPECT_FALSE(Names(dialog->FileList).contains("folder.txt"));
    for (const QString name : {"fifo.txt", "vanishing.txt", "huge.txt"}) {
        Select(dialog, name);
        if (name == "vanishing.txt") QFile::remove(root + "/" + name);
        MessageBoxCatcher boxes;
        QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts().front().contains(name));
        EXPECT_EQ(window->Dialog(), dialog);
        EXPECT_TRUE(dialog->Tasto[1]->isEnabled());
        EXPECT_FALSE(dialog->Tasto[0]->testAttribute(Qt::WA_SetCursor));
        EXPECT_FALSE(window->isEnabled());
        EXPECT_EQ(*window->InTesto.InTesto, "secondo testo");
        EXPECT_EQ(window->InCar->text(), "13");
        EXPECT_EQ(window->Origine->Text(), "secondo testo");
    }
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(LoadFileTest, ASecondLoadKeepsTheLastRunOnScreen) {
    WriteFile(root, "long.txt", "the cat sat on the mat and the rat sat on the cat. the cat s");
    LoadNamed("long.txt");
    QTest::mouseClick(window->Start, Qt::LeftButton);
    const QString output = window->Destinazione->Text();
    const QString count = window->OutCarDone->text();
    const QString current = window->TextAtt->text();
    LoadNamed("b.txt");
    EXPECT_EQ(window->Origine->Text(), "secondo testo");
    EXPECT_EQ(window->Destinazione->Text(), output);
    EXPECT_EQ(window->OutCarDone->text(), count);
    EXPECT_EQ(window->TextAtt->text(), current);
}

}  // namespace

namespace {

TEST_F(LoadFileTest, HostileFilesLoadAndRunOrAreRefusedClearly) {
    QByteArray everyByte;
    for (int c = 0; c < 256; ++c) everyByte.append(static_cast<char>(c));
    WriteFile(root, "bytes.txt", everyByte + everyByte);
    WriteFile(root, "brackets.txt", "[]()\"{}<> \"\"(( ))");
    WriteFile(root, "crs.txt", QByteArray(300, '\r'));
    WriteFile(root, QString::fromUtf8("l'\"aria\" è bella.txt"),
              "una frase con degli spazi dentro");
    window->FixedRandomSeed = 8;

    LoadNamed("bytes.txt");
    EXPECT_EQ(window->InCar->text(), "512");
    QTest::mouseClick(window->Start, Qt::LeftButton);
    EXPECT_EQ(static_cast<qlonglong>(window->Destinazione->Bytes().size()),
              window->OutCarDone->text().toLongLong());

    const QString output = window->Destinazione->Text();
    for (const QString name : {"c.Txt", "crs.txt", "brackets.txt"}) {
        LoadNamed(name);
        window->Check[0]->setChecked(name == "brackets.txt");
        MessageBoxCatcher boxes;
        QTest::mouseClick(window->Start, Qt::LeftButton);
        ASSERT_EQ(boxes.Texts().size(), 1) << name.toStdString();
        EXPECT_TRUE(boxes.Texts().front().contains("spazio"));
        EXPECT_EQ(window->Destinazione->Text(), output);
    }
    window->Check[0]->setChecked(false);
    LoadNamed(QString::fromUtf8("l'\"aria\" è bella.txt"));
    EXPECT_EQ(window->InCar->text(), "32");
}

}  // namespace
