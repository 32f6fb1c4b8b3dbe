#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "engine/ciarlotto.h"
#include "tests/recording_host.h"
#include "tests/ui_support.h"
#include "ui/common/twips.h"
#include "ui/common/window_font.h"
#include "ui/dialog/load_file.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/wrapping_check_box.h"

namespace {

using ciarlotto_ui::LoadFile;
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
    // 16 colours at most, on a transparent ground.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0);
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            if (qAlpha(icon.pixel(x, y)) != 0) colours.insert(icon.pixel(x, y));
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

// Whether `widget`'s caption shows whole at its fixed size; says which does not.
void ExpectCaptionFits(QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    QStyle* style = widget->style();
    if (auto* box = qobject_cast<ciarlotto_ui::WrappingCheckBox*>(widget)) {
        // At most two lines, each within the room beside the box.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QRect caption =
            metrics.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, box->text());
        EXPECT_LE(caption.width(), room.width()) << box->text().toStdString();
        EXPECT_LE(caption.height(), room.height()) << box->text().toStdString();
        EXPECT_LT(caption.height(), metrics.height() + 2 * metrics.lineSpacing())
            << box->text().toStdString();
        EXPECT_TRUE(box->rect().contains(box->CaptionRect())) << box->text().toStdString();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width())
            << label->text().toStdString();
        EXPECT_LE(metrics.height(), label->contentsRect().height()) << label->text().toStdString();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(metrics.horizontalAdvance(button->text()), room.width())
            << button->text().toStdString();
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = frame->alignment();
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        EXPECT_GE(label.width(), metrics.horizontalAdvance(frame->title()))
            << frame->title().toStdString();
        EXPECT_TRUE(frame->rect().contains(label)) << frame->title().toStdString();
    }
}

void ExpectEveryCaptionFits(QWidget* window) {
    int captions = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
            qobject_cast<QGroupBox*>(widget)) {
            ExpectCaptionFits(widget);
            ++captions;
        }
    }
    EXPECT_GT(captions, 0);
}

TEST_F(MainWindowTest, EveryCaptionShowsWholeInTheWindowFace) {
    if (QFontDatabase::hasFamily("Liberation Sans")) {
        EXPECT_EQ(QFontInfo(window->Label[2]->font()).family(), "Liberation Sans");
    } else {
        std::cout << "Liberation Sans is not installed: the default face is used\n";
    }
    EXPECT_EQ(window->Label[2]->font().pointSizeF(), 7.5);
    ExpectEveryCaptionFits(window.get());

    // The dialog's too.
    Click(window->Load);
    LoadFile* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<LoadFile*>(top); found && found->isVisible()) dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Tasto[0]->font(), ciarlotto_ui::WindowFont());
    ExpectEveryCaptionFits(dialog);
    Click(dialog->Tasto[1]);
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(MainWindowTest, AnOptionIsSetByItsCaptionAndByKeyAndReadsItWhole) {
    for (QCheckBox* check : window->Check) {
        auto* box = qobject_cast<ciarlotto_ui::WrappingCheckBox*>(check);
        ASSERT_NE(box, nullptr);
        const QRect caption = box->CaptionRect();
        EXPECT_GT(caption.height(), box->fontMetrics().lineSpacing());  // on two lines
        QTest::mouseClick(box, Qt::LeftButton, {}, caption.bottomRight() - QPoint(2, 2));
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_FALSE(box->isChecked());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        EXPECT_EQ(accessible->text(QAccessible::Name), box->text());
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    }
}

TEST_F(MainWindowTest, TheDepthBoxShowsThreeDigitsWhole) {
    QLineEdit* edit = window->Livello->lineEdit();
    QStyleOptionComboBox option;
    option.initFrom(window->Livello);
    option.editable = true;
    const QRect button = window->Livello->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, window->Livello);
    EXPECT_LE(edit->geometry().right(), button.left());
    for (const QString text : {"10", "255"}) {
        window->Livello->setEditText(text);
        // With the cursor at either end, the first digit is at the left edge and the last one
        // before the right edge: nothing is scrolled out of sight.
        const QPoint left(1, edit->height() / 2), right(edit->width() - 2, edit->height() / 2);
        for (const int cursor : {0, static_cast<int>(text.size())}) {
            edit->setCursorPosition(cursor);
            EXPECT_EQ(edit->cursorPositionAt(left), 0) << text.toStdString();
            EXPECT_EQ(edit->cursorPositionAt(right), text.size()) << text.toStdString();
        }
    }
}

TEST_F(MainWindowTest, ATypedDepthIsUsedAsTyped) {
    LoadDirectly(kText);
    window->OutCar->setText("0");  // the seed alone: the count shows the depth
    QLineEdit* edit = window->Livello->lineEdit();
    QApplication::setActiveWindow(window.get());
    edit->setFocus();  // as typing into it gives it
    for (const char* typed : {"1", "12", "3"}) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        EXPECT_EQ(window->Livello->currentText(), typed);
        Click(window->Start);
        EXPECT_EQ(window->OutCarDone->text(), typed);
    }
    EXPECT_EQ(window->Livello->count(), 9);
}

TEST_F(MainWindowTest, TheKeyboardFocusStaysWithTheRunButtons) {
    LoadDirectly(kText);
    QApplication::setActiveWindow(window.get());
    const auto press = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); };
    int finished = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });

    // Space on Start runs; the disabled Start hands the focus to Stop, which hands it back.
    window->Start->setFocus();
    window->OutCar->setText("50");
    press();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(QApplication::focusWidget(), window->Start);
    press();  // a second run, not End
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(window->isVisible());

    // During a long run Space lands on Stop, and the focus comes back to Start.
    window->OutCar->setText("2000000000");
    QWidget* focusedDuringTheRun = nullptr;
    QTimer::singleShot(50, [&] {
        focusedDuringTheRun = QApplication::focusWidget();
        press();
    });
    press();
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(focusedDuringTheRun, window->Arresto);
    EXPECT_EQ(QApplication::focusWidget(), window->Start);
    EXPECT_TRUE(window->isVisible());

    // A run started while Load has the focus moves it to Stop as well.
    window->OutCar->setText("50");
    window->Load->setFocus();
    QTimer::singleShot(0, [&] { focusedDuringTheRun = QApplication::focusWidget(); });
    window->OutCar->setText("2000000000");
    QTimer::singleShot(30, [&] { Click(window->Arresto); });
    window->Start->click();
    EXPECT_EQ(focusedDuringTheRun, window->Arresto);
    EXPECT_EQ(QApplication::focusWidget(), window->Start);

    // The tab order is still the one laid down.
    EXPECT_EQ(window->Start->nextInFocusChain(), window->End);
}

TEST_F(MainWindowTest, APastedCountIsKeptAndReadWhole) {
    LoadDirectly(kText);
    const QString zeros(1 << 20, '0');
    QApplication::clipboard()->setText(zeros + "50");
    window->OutCar->selectAll();
    window->OutCar->paste();
    EXPECT_EQ(window->OutCar->text().size(), zeros.size() + 2);
    QApplication::clipboard()->setText(zeros + "3");
    window->Livello->lineEdit()->selectAll();
    window->Livello->lineEdit()->paste();
    EXPECT_EQ(window->Livello->currentText().size(), zeros.size() + 1);
    Click(window->Start);
    EXPECT_EQ(window->OutCarDone->text(), "50");
    EXPECT_EQ(window->Destinazione->Bytes().size(), 50u);

    // One stray character anywhere in it, and the run is refused.
    window->OutCar->setText(zeros + "50x");
    MessageBoxCatcher boxes;
    Click(window->Start);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains("caratteri"));
}

TEST_F(MainWindowTest, ACountIsADecimalNumber) {
    LoadDirectly(kText);
    window->FixedRandomSeed = 5;
    struct Case {
        QString count;
        QString done;
    };
    for (const Case& c : std::vector<Case>{
             {"10.5", "10"}, {"10,9", "10"}, {" +12 ", "12"}, {"-5", "4"}, {"0.5", "4"}}) {
        window->OutCar->setText(c.count);
        MessageBoxCatcher boxes;
        Click(window->Start);
        EXPECT_TRUE(boxes.Texts().isEmpty()) << c.count.toStdString();
        EXPECT_EQ(window->OutCarDone->text(), c.done) << c.count.toStdString();
    }
}

TEST_F(MainWindowTest, NoSeedAtDepthZeroAsksForOneCharacter) {
    LoadDirectly("senzaspazi");
    window->Livello->setEditText("0");
    MessageBoxCatcher boxes;
    Click(window->Start);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains("almeno 1 carattere:"))
        << boxes.Texts().front().toStdString();
}

TEST_F(MainWindowTest, TheBusyPointerCoversTheWholeWindow) {
    window->ShowBusy(true);
    window->ShowBusy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The text boxes keep their I-beam underneath, for after.
    EXPECT_EQ(window->Origine->viewport()->cursor().shape(), Qt::IBeamCursor);
    window->ShowBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window->ShowBusy(true);
    window.reset();  // closing while busy leaves no busy pointer behind
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, TheTextBoxesShowWhenTheyHaveTheFocus) {
    LoadDirectly(kText);
    QApplication::setActiveWindow(window.get());
    window->Load->setFocus();
    const QImage before = window->Origine->grab().toImage();
    window->Origine->setFocus();
    const QImage after = window->Origine->grab().toImage();
    EXPECT_TRUE(window->Origine->hasFocus());
    // The frame and the caret both change; the text itself does not move.
    int changedOnTheFrame = 0;
    for (int x = 0; x < before.width(); ++x) {
        if (before.pixel(x, 0) != after.pixel(x, 0)) ++changedOnTheFrame;
    }
    EXPECT_GT(changedOnTheFrame, before.width() / 2);
}

}  // namespace
