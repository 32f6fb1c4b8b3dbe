// A thousand runs one after another in one window: texts, options and depths in turns, some
// stopped midway. Memory must settle, and every run must end with a count its output matches.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <fstream>
#include <iostream>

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

}  // namespace
