// Long use of one window: a thousand runs one after another, with texts, options and depths in
// turns, some stopped midway; and a big text replaced by a small one. Memory must settle, and
// every run must end with a count its output matches.

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iostream>
#include <random>

#include "testing/corpus.h"
#include "tests/ui_support.h"
#include "ui/main_window/main_window.h"

namespace {

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Soak, AThousandRunsInOneWindow) {
    QTemporaryDir folder;
    ciarlotto_ui::Main window(folder.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::vector<std::string> texts = {
        "la donzelletta vien dalla campagna in sul calar del sole col suo fascio dell'erba e "
        "reca in mano un mazzolin di rose e di viole (onde) siccome \"suole\" ornare ella si",
        " abcdefgh",  // every context runs into the end: restarts all the time
        "Caff\xC3\xA8 CAFF\xC3\x88 caff\xE8 [tazza] {piena} <calda>\r\nSECONDA riga\rterza riga\n",
    };
    if (const auto dante = testing_support::ReadCorpus("divina_commedia.txt")) {
        texts.push_back(dante->substr(0, 200000));
    }

    long afterHundred = 0;
    for (int run = 0; run < 1000; ++run) {
        const std::string& text = texts[static_cast<std::size_t>(run) % texts.size()];
        if (run % 7 == 0 || run < static_cast<int>(texts.size())) {
            window.TakeLoadedText(ciarlotto::MakeLoadedText(text));
        }
        const int depth = run % 5;  // 0 .. 4: every text has a seed at these depths
        const bool stop = run % 10 == 9;
        window.Livello->setEditText(QString::number(depth));
        window.OutCar->setText(stop ? "100000000" : QString::number(50 + run % 150));
        for (int i = 0; i < 3; ++i)
            window.Check[static_cast<std::size_t>(i)]->setChecked((run >> i) & 1);
        if (window.Check[1]->isChecked() && text == texts[2] && depth > 2) {
            window.Check[1]->setChecked(false);  // letters only leaves it too short for a seed
        }
        if (stop) QTimer::singleShot(2, [&] { QTest::mouseClick(window.Arresto, Qt::LeftButton); });
        QTest::mouseClick(window.Start, Qt::LeftButton);

        const long long count = window.OutCarDone->text().toLongLong();
        const long long target = window.OutCar->text().toLongLong();
        ASSERT_EQ(static_cast<long long>(window.Destinazione->Bytes().size()), count) << run;
        if (!stop) {
            ASSERT_GE(count, std::max<long long>(target, depth)) << run;
            if (depth > 0) {
                ASSERT_EQ((count - std::max<long long>(target, depth)) % depth, 0) << run;
            }
        }
        ASSERT_TRUE(window.Start->isEnabled() && window.Load->isEnabled()) << run;
        ASSERT_FALSE(window.Arresto->isEnabled()) << run;
        if (run == 99) afterHundred = ResidentKilobytes();
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer holds freed memory back (in quarantine, or with its history of accesses):
    // resident memory says nothing here.
    std::cout << "memory not compared under a sanitizer\n";
    return;
#endif
    const long atEnd = ResidentKilobytes();
    EXPECT_LE(atEnd, afterHundred + afterHundred / 10) << afterHundred << " KB after 100 runs";
}

// Words of a few letters, on lines of about 60 characters: a text the model cannot make small.
std::string RandomWords(std::size_t size) {
    std::mt19937_64 random(17);
    std::string text;
    text.reserve(size);
    std::size_t line = 0;
    while (text.size() < size) {
        const std::size_t letters = 1 + random() % 8;
        for (std::size_t i = 0; i < letters; ++i) text += static_cast<char>('a' + random() % 26);
        line += letters + 1;
        text += line > 60 ? '\n' : ' ';
        if (line > 60) line = 0;
    }
    text.resize(size);
    return text;
}

TEST(Soak, ABigTextReplacedGivesItsMemoryBack) {
    QTemporaryDir folder;
    ciarlotto_ui::Main window(folder.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto open = [&](const std::string& bytes) {
        const QString path =
            testing_support::WriteFile(folder.path(), QString::number(bytes.size()) + ".txt",
                                       QByteArray::fromStdString(bytes));
        QSignalSpy opened(&window, &ciarlotto_ui::Main::OpenFinished);
        window.OpenFile(QFile::encodeName(path));
        ASSERT_TRUE(opened.wait(60000));
        ASSERT_EQ(window.InTesto.InTesto->size(), bytes.size());
        QTest::mouseClick(window.Start, Qt::LeftButton);         // builds the model of the text
        ASSERT_GE(window.OutCarDone->text().toLongLong(), 500);  // 4 more after a dead end
    };
    const std::string small = RandomWords(4096);
    open(small);
    const long before = ResidentKilobytes();
    open(RandomWords(100 << 20));
    const long big = ResidentKilobytes();
    QSignalSpy released(&window, &ciarlotto_ui::Main::ReplacedReleased);
    open(small);
    ASSERT_TRUE(released.count() == 1 || released.wait(60000));
    const long after = ResidentKilobytes();
    // Whatever the allocator still holds free and could hand back, the window has handed back.
    malloc_trim(0);
    const long trimmed = ResidentKilobytes();
    std::cout << "resident: " << before / 1024 << " MB with 4 KB, " << big / 1024
              << " MB with 100 MB, " << after / 1024 << " MB with 4 KB again, " << trimmed / 1024
              << " MB once trimmed\n";
#if defined(__SANITIZE_ADDRESS__)
    std::cout << "memory not compared under AddressSanitizer\n";
    return;
#endif
    // Measured: under 1 MB; 15-50 MB when the freed blocks stay with the allocator.
    EXPECT_LT(after - trimmed, 4 << 10);
    EXPECT_LT(after, big / 4);
}

}  // namespace
