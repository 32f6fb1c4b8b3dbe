#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "engine/ciarlotto.h"
#include "tests/recording_host.h"
#include "tests/ui_support.h"
#include "ui/load_file.h"
#include "ui/main_window.h"
#include "ui/twips.h"

namespace {

using ciarlotto_ui::Main;
using ciarlotto_ui::Twips;
using testing_support::MessageBoxCatcher;

// A text that wraps around its start, so that no context runs into the end and runs never
// restart: their length is exactly the count asked for.
const std::string kText =
    "la donzelletta vien dalla campagna in sul calar del sole col suo fascio dell'erba e reca in "
    "mano un mazzolin di rose e di viole onde siccome suole ornare ella si appresta dimani al di "
    "di festa il crine e il petto la donzelletta vien d";

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<Main>(folder.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void LoadDirectly(const std::string& bytes) {
        window->TakeLoadedText(ciarlotto::MakeLoadedText(bytes));
    }

    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QTemporaryDir folder;
    std::unique_ptr<Main> window;
};

TEST_F(MainWindowTest, StartsAsLaidOut) {
    Main& w = *window;
    EXPECT_EQ(w.windowTitle(), "Ciarlotto");
    EXPECT_EQ(w.size(), QSize(730, 562));
    EXPECT_FALSE(w.windowIcon().isNull());
    const QImage icon = w.windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) colours.insert(icon.pixel(x, y));
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 4);

    const std::vector<std::pair<QWidget*, QRect>> geometry = {
        {w.Frame[5], Twips(120, 120, 10695, 3255)},  {w.Origine, Twips(120, 240, 10455, 2895)},
        {w.Frame[6], Twips(120, 3480, 10695, 3255)}, {w.Frame[2], Twips(120, 6840, 1455, 615)},
        {w.Livello, Twips(120, 240, 495, 315)},      {w.Frame[0], Twips(1920, 6840, 2055, 615)},
        {w.Frame[3], Twips(4320, 6840, 2055, 615)},  {w.Frame[1], Twips(6720, 6840, 4095, 615)},
        {w.OutCar, Twips(2880, 240, 1095, 285)},     {w.Frame[4], Twips(120, 7560, 5775, 735)},
        {w.Check[1], Twips(1800, 240, 1935, 375)},   {w.Load, Twips(6120, 7680, 975, 615)},
        {w.Start, Twips(7320, 7680, 975, 615)},      {w.Arresto, Twips(8520, 7680, 975, 615)},
        {w.End, Twips(9720, 7680, 975, 615)},
    };
    for (const auto& [widget, rect] : geometry)
        EXPECT_EQ(widget->geometry(), rect) << widget->metaObject()->className();

    const QStringList frames = {"Testo d'ingresso", "Testo d'uscita", "Profondità",
                                "Testo attuale",    "Opzioni",        "Testo d'ingresso",
                                "Testo d'uscita"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w.Frame[static_cast<std::size_t>(i)]->title(), frames[i]);
    EXPECT_EQ(w.Label[2]->text(), "Caratteri generati, su ");
    EXPECT_EQ(w.Check[0]->text(), "Elimina virgolette e parentesi");
    EXPECT_EQ(w.Check[1]->text(), "Elimina tutti i caratteri non alfabetici");
    EXPECT_EQ(w.Check[2]->text(), "Considera uguali maiuscole e minuscole");
    EXPECT_EQ(w.Arresto->text(), "Stop");
    EXPECT_EQ(w.Livello->currentText(), "4");
    EXPECT_EQ(w.Livello->count(), 9);
    EXPECT_EQ(w.OutCarDone->text(), "0");
    EXPECT_EQ(w.OutCar->text(), "500");
    EXPECT_TRUE(w.InCar->text().isEmpty() && w.TextAtt->text().isEmpty());
    EXPECT_TRUE(w.InCar->isReadOnly() && w.OutCarDone->isReadOnly() && !w.OutCar->isReadOnly());
    EXPECT_EQ(w.OutCar->alignment() & Qt::AlignRight, Qt::AlignRight);

    EXPECT_TRUE(w.Load->isEnabled() && w.End->isEnabled());
    EXPECT_FALSE(w.Start->isEnabled() || w.Arresto->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.Load);

    const std::vector<QWidget*> order = {
        w.Load,    w.Start,    w.End,      w.InCar,    w.OutCar,  w.Livello, w.OutCarDone,
        w.TextAtt, w.Check[0], w.Check[1], w.Check[2], w.Arresto, w.Origine, w.Destinazione};
    std::vector<QWidget*> seen;
    for (QWidget* at = w.Load; seen.size() < order.size(); at = at->nextInFocusChain()) {
        QWidget* named = at->focusProxy() ? at->focusProxy() : at;
        if (at == w.Livello->lineEdit()) named = w.Livello;
        if (std::find(order.begin(), order.end(), named) != order.end() &&
            std::find(seen.begin(), seen.end(), named) == seen.end()) {
            seen.push_back(named);
        }
    }
    EXPECT_EQ(seen, order);
}

TEST_F(MainWindowTest, RunsToTheEndAsTheEngineDoes) {
    LoadDirectly(kText);
    window->FixedRandomSeed = 21;
    window->Check[2]->setChecked(true);
    int finished = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });
    Click(window->Start);
    EXPECT_EQ(finished, 1);

    testing_support::RecordingHost host;
    host.options.FoldCase = true;
    const auto expected =
        ciarlotto::RunGeneration(ciarlotto::MakeLoadedText(kText), host, {nullptr, 21});
    EXPECT_EQ(window->Destinazione->Bytes(), host.shown);
    EXPECT_EQ(window->OutCarDone->text(), "500");
    EXPECT_EQ(window->TextAtt->text(), QString::number(kText.size()));
    EXPECT_EQ(expected.ProgressCount, 500);
    EXPECT_TRUE(window->Load->isEnabled() && window->Start->isEnabled());
    EXPECT_FALSE(window->Arresto->isEnabled());
}

TEST_F(MainWindowTest, StopEndsTheRunAfterTheCurrentStep) {
    LoadDirectly(kText);
    window->OutCar->setText("2000000000");
    bool startedDuringRun = false;
    QTimer::singleShot(100, [&] {
        startedDuringRun =
            window->Running() && !window->Start->isEnabled() && window->Arresto->isEnabled();
        Click(window->Arresto);
        EXPECT_TRUE(window->Start->isEnabled() && window->Load->isEnabled());
    });
    Click(window->Start);
    EXPECT_TRUE(startedDuringRun);
    EXPECT_FALSE(window->Running());
    const auto count = window->OutCarDone->text().toLongLong();
    EXPECT_GT(count, 4);
    EXPECT_LT(count, 2000000000);
    EXPECT_EQ(static_cast<qlonglong>(window->Destinazione->Bytes().size()), count);
    EXPECT_FALSE(window->Arresto->isEnabled());
}

TEST_F(MainWindowTest, AStartClickedDuringTheStopWaitsForTheRunToReturn) {
    LoadDirectly(kText);
    window->OutCar->setText("2000000000");
    int finished = 0, nested = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });
    QTimer::singleShot(50, [&] {
        window->OutCar->setText("50");  // for the next run only
        Click(window->Arresto);
        Click(window->Start);
        if (finished != 0) ++nested;
    });
    Click(window->Start);
    EXPECT_EQ(finished, 1);
    EXPECT_NE(window->OutCarDone->text(), "50");
    QTRY_COMPARE(finished, 2);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(window->OutCarDone->text(), "50");
}

TEST_F(MainWindowTest, ClosingDuringARunStopsItFirst) {
    LoadDirectly(kText);
    window->OutCar->setText("2000000000");
    QTimer::singleShot(50, [&] { window->close(); });
    Click(window->Start);
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->isVisible());

    // The same through End.
    window->show();
    QTimer::singleShot(50, [&] { Click(window->End); });
    Click(window->Start);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, RefusesBadSettingsWithAMessageAndNoChange) {
    LoadDirectly(kText);
    window->FixedRandomSeed = 3;
    Click(window->Start);
    const QString output = window->Destinazione->Text();
    struct Case {
        QString depth, count, text;
    };
    const QString longText(10000, '7');
    const std::vector<Case> cases = {{"abc", "500", "Profondità"},
                                     {"256", "500", "Profondità"},
                                     {"", "500", "Profondità"},
                                     {" ", "500", "Profondità"},
                                     {"-1", "500", "Profondità"},
                                     {"4.5", "500", "Profondità"},
                                     {"1e2", "500", "Profondità"},
                                     {"0x10", "500", "Profondità"},
                                     {"99999999999", "500", "Profondità"},
                                     {longText, "500", "Profondità"},
                                     {"4", "1e2", "caratteri"},
                                     {"4", "", "caratteri"},
                                     {"4", " ", "caratteri"},
                                     {"4", "abc", "caratteri"},
                                     {"4", "1.000,5", "caratteri"},
                                     {"4", "1 000", "caratteri"},
                                     {"4", "1E2", "caratteri"},
                                     {"4", "4.", "caratteri"},
                                     {"4", "0x10", "caratteri"},
                                     {"4", "99999999999", "caratteri"},
                                     {"4", "2147483648", "caratteri"},
                                     {"4", longText, "caratteri"},
                                     {"255", "500", "spazio"}};
    for (const auto& c : cases) {
        window->Livello->setEditText(c.depth);
        window->OutCar->setText(c.count);
        MessageBoxCatcher boxes;
        Click(window->Start);
        ASSERT_EQ(boxes.Texts().size(), 1) << c.depth.toStdString();
        EXPECT_TRUE(boxes.Texts().front().contains(c.text)) << boxes.Texts().front().toStdString();
        EXPECT_EQ(window->Destinazione->Text(), output);
        EXPECT_EQ(window->OutCarDone->text(), "500");
        EXPECT_TRUE(window->Start->isEnabled() && window->Load->isEnabled());
    }
    // A depth that is not in the list is used as typed.
    window->Livello->setEditText(" 12 ");
    window->OutCar->setText("40");
    Click(window->Start);
    EXPECT_EQ(window->OutCarDone->text(), "40");
}

}  // namespace
