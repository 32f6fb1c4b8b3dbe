#include <gtest/gtest.h>

#include <qpa/qplatformnativeinterface.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/ciarlotto.h"
#include "engine/text/text_file.h"
#include "tests/accessibility_support.h"
#include "tests/recording_host.h"
#include "tests/ui_support.h"
#include "ui/common/twips.h"
#include "ui/common/window_font.h"
#include "ui/dialog/load_file.h"
#include "ui/main_window/file_error_words.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/repeat_command.h"
#include "ui/main_window/save_dialog.h"
#include "ui/main_window/work_notice.h"
#include "ui/main_window/wrapping_check_box.h"

namespace {

using ciarlotto_ui::LoadFile;
using ciarlotto_ui::Main;
using ciarlotto_ui::Twips;
using testing_support::MessageBoxCatcher;
using testing_support::WriteFile;

// A text that wraps around its start, so that no context runs into the end and runs never
// restart: their length is exactly the count asked for.
const std::string kText =
    "la donzelletta vien dalla campagna in sul calar del sole col suo fascio dell'erba e reca in "
    "mano un mazzolin di rose e di viole onde siccome suole ornare ella si appresta dimani al di "
    "di festa il crine e il petto la donzelletta vien d";

class MainWindowTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can use the folder and
    // the window without checking them. Waiting for the window to be exposed matters to those that
    // grab pixels or send input.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<Main>(folder.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Skips the file read and its events: the text is in the window when this returns. The bytes
    // come as a std::string, so NULs and bytes that are not UTF-8 can be among them.
    void LoadDirectly(const std::string& bytes) {
        window->TakeLoadedText(ciarlotto::MakeLoadedText(bytes));
    }

    // Delivers press and release before returning. On Start this means the whole run takes place
    // inside the call, which is why the tests can check results on the next line.
    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Opens `path` as the command line does, and waits until it is taken or refused.
    void Open(const QString& path) {
        // The spy is made before the file is opened, so the signal cannot slip by before someone
        // listens. wait() turns the event loop, which the window needs to receive the result. The
        // ASSERT leaves this helper alone, not the test that called it.
        QSignalSpy finished(window.get(), &Main::OpenFinished);
        window->OpenFile(QFile::encodeName(path));
        ASSERT_TRUE(finished.wait(10000));
    }

    // Closes the text file dialog and waits until it is gone, with this window active again.
    void CloseDialog() {
        QPointer<LoadFile> dialog = window->Dialog();
        dialog->close();
        EXPECT_TRUE(window->isEnabled());
        ASSERT_TRUE(testing_support::WaitUntil([&] { return dialog.isNull(); }));
        QApplication::setActiveWindow(window.get());
    }

    // Runs to a long count and calls `during` once the run is under way.
    void DuringALongRun(const std::function<void()>& during) {
        // Two billion is still below the 32-bit limit of 2147483647, so the count is accepted and
        // the run is nowhere near its end after 50 ms. The lambda may capture by reference because
        // the click on Start does not return before the timer has fired and the run is over.
        window->OutCar->setText("2000000000");
        QTimer::singleShot(50, [&] {
            during();
            // `during` may have stopped the run or closed the window itself. If it did not, this
            // click is what ends the run; without it the caller would wait for two billion
            // characters.
            if (window->Running()) Click(window->Arresto);
        });
        Click(window->Start);
        window->OutCar->setText("500");
    }

    // Members are destroyed in reverse order, so the window goes before the folder it was given.
    QTemporaryDir folder;
    std::unique_ptr<Main> window;
};

TEST_F(MainWindowTest, StartsAsLaidOut) {
    Main& w = *window;
    EXPECT_EQ(w.windowTitle(), "Ciarlotto");
    EXPECT_EQ(w.size(), QSize(730, 562));  // whole, with nothing to scroll, where it fits
    EXPECT_FALSE(w.findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(w.findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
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

// Runs the same text with the same seed once through the window and once through the engine with a
// recording host, and expects the same bytes. Only case folding is set on the host, so its
// remaining settings have to agree with what a new window starts with, among them the count of
// 500.
TEST_F(MainWindowTest, RunsToTheEndAsTheEngineDoes) {
    LoadDirectly(kText);
    window->FixedRandomSeed = 21;
    window->Check[2]->setChecked(true);
    int finished = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });
    Click(window->Start);
    // Read directly after the click with no event loop in between: the signal has come before
    // Start's click returns, and just once.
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
    // Set inside the timer, so it stays false if the timer never fires during the run or the
    // buttons are in the wrong state then.
    bool startedDuringRun = false;
    QTimer::singleShot(100, [&] {
        startedDuringRun =
            window->Running() && !window->Start->isEnabled() && window->Arresto->isEnabled();
        Click(window->Arresto);
        // The buttons must be back as soon as the click on Stop returns, although the run's own
        // call is still on the stack below this timer.
        EXPECT_TRUE(window->Start->isEnabled() && window->Load->isEnabled());
    });
    Click(window->Start);
    EXPECT_TRUE(startedDuringRun);
    EXPECT_FALSE(window->Running());
    const auto count = window->OutCarDone->text().toLongLong();
    // The count includes the seed, which at the default depth is 4 characters long; more than 4
    // means the run got past it. Below, the output must hold exactly as many bytes as the count
    // says, so the step under way when Stop came is either wholly in both or in neither.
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
    ASSERT_TRUE(testing_support::WaitUntil([&] { return finished == 2; })) << finished;
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(window->OutCarDone->text(), "50");
}

TEST_F(MainWindowTest, ClosingDuringARunStopsItFirst) {
    LoadDirectly(kText);
    window->OutCar->setText("2000000000");
    // Closing comes while the click on Start is still on the stack. The run has to stop and unwind
    // before that click can return, and the window must be hidden by then.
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
    // The first run leaves 500 characters and a count of 500. Every refused start below must leave
    // both as they are, so a case that ran after all, or cleared the output before checking, is
    // noticed.
    const QString output = window->Destinazione->Text();
    struct Case {
        QString depth, count, text;
    };
    const QString longText(10000, '7');
    // The last column is a word the message must contain, which tells which setting was blamed.
    // Depths stop at 255, and counts at 2147483647, one below the 2147483648 tried here. "4."
    // lacks digits after the point and "1.000,5" has two separators. The final case is a valid
    // number, but the text has just 234 characters, so depth 255 finds no place to start from and
    // the message is about that instead.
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
        // A new catcher for each case, made before the click, so that the single text expected is
        // the one this case caused.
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
        // initFrom() copies the widget's rectangle, state and font metrics into the option. The
        // style then answers with the room it really leaves for the text, which differs from one
        // style to another.
        option.initFrom(box);
        option.text = box->text();
        const QRect room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QRect caption =
            metrics.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, box->text());
        EXPECT_LE(caption.width(), room.width()) << box->text().toStdString();
        EXPECT_LE(caption.height(), room.height()) << box->text().toStdString();
        // The right side is the height of three lines: one line's height plus two steps of line
        // spacing. With a height and a spacing of 12 each that is 36, while two lines take 24, so
        // anything below it has at most two lines.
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
        // The label's rectangle depends on which parts are present and on the title's alignment,
        // so both have to be filled in before the style is asked.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = frame->alignment();
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        EXPECT_GE(label.width(), metrics.horizontalAdvance(frame->title()))
            << frame->title().toStdString();
        EXPECT_TRUE(frame->rect().contains(label)) << frame->title().toStdString();
    }
}

// Looks through all descendants, not just direct children, since most captions sit inside frames.
// The count at the end keeps the check from passing on a window in which nothing was found.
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

// Gives the offscreen platform one screen of `width` by `height` device pixels at `ratio` device
// pixels a pixel while it lives, as a small screen at a scale of 2 is; the screens it had after.
class OffscreenScreen {
  public:
    OffscreenScreen(int width, int height, double ratio) {
        native_ = QGuiApplication::platformNativeInterface();
        if (QGuiApplication::platformName() != "offscreen" || native_ == nullptr) return;
        auto get = reinterpret_cast<QJsonObject (*)(QPlatformNativeInterface*)>(
            native_->nativeResourceForIntegration("configuration"));
        set_ = reinterpret_cast<void (*)(const QJsonObject&, QPlatformNativeInterface*)>(
            native_->nativeResourceForIntegration("setConfiguration"));
        if (get == nullptr || set_ == nullptr) return;
        before_ = get(native_);
        QJsonObject configuration = before_;
        configuration["screens"] = QJsonArray{QJsonObject{{"name", "small"},
                                                          {"x", 0},
                                                          {"y", 0},
                                                          {"width", width},
                                                          {"height", height},
                                                          {"logicalDpi", 96 * ratio},
                                                          {"logicalBaseDpi", 96},
                                                          {"dpr", 1}}};
        set_(configuration, native_);
    }
    ~OffscreenScreen() {
        if (set_ != nullptr) set_(before_, native_);
    }
    bool Set() const { return set_ != nullptr; }

  private:
    QPlatformNativeInterface* native_ = nullptr;
    void (*set_)(const QJsonObject&, QPlatformNativeInterface*) = nullptr;
    QJsonObject before_;
};

// Moves the scroll bars of `scrolled` as little as shows the whole of `control`, as a user
// drags them.
void ScrollToShow(QScrollArea* scrolled, QWidget* control) {
    const QRect at(control->mapTo(scrolled->widget(), QPoint(0, 0)), control->size());
    const QSize view = scrolled->viewport()->size();
    QScrollBar* across = scrolled->horizontalScrollBar();
    QScrollBar* down = scrolled->verticalScrollBar();
    across->setValue(std::clamp(across->value(), at.right() + 1 - view.width(), at.left()));
    down->setValue(std::clamp(down->value(), at.bottom() + 1 - view.height(), at.top()));
}

// On a screen smaller than the window (1280x900 at a scale of 2 has room for 640x450), the
// window fits the screen's available area and scrolls, and every control can be brought into
// sight and reached by the mouse there, at its place in the client area.
TEST(MainWindowOnASmallScreen, FitsTheScreenAndScrollsToEveryControl) {
    const OffscreenScreen small(1280, 900, 2);
    if (!small.Set()) GTEST_SKIP() << "the platform's screens cannot be set here";
    const QTemporaryDir folder;
    Main window(folder.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(640, 450));
    ASSERT_TRUE(testing_support::WaitUntil([&] { return area.contains(window.frameGeometry()); }))
        << qPrintable(QString("frame %1,%2 %3x%4")
                          .arg(window.frameGeometry().x())
                          .arg(window.frameGeometry().y())
                          .arg(window.frameGeometry().width())
                          .arg(window.frameGeometry().height()));
    auto* scrolled = window.findChild<QScrollArea*>();
    ASSERT_NE(scrolled, nullptr);
    EXPECT_TRUE(scrolled->verticalScrollBar()->isVisible());
    EXPECT_TRUE(scrolled->horizontalScrollBar()->isVisible());
    EXPECT_EQ(window.Load->geometry(), Twips(6120, 7680, 975, 615));

    std::vector<QWidget*> controls = {
        window.Origine,    window.Destinazione, window.Livello,  window.InCar,   window.TextAtt,
        window.OutCarDone, window.OutCar,       window.Load,     window.Start,   window.Arresto,
        window.End,        window.Check[0],     window.Check[1], window.Check[2]};
    for (QLabel* label : window.Label) controls.push_back(label);
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        ScrollToShow(scrolled, control);
        // Whole where it is smaller than the view (the text boxes are wider than it).
        const QRect whole(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QRect view(scrolled->viewport()->mapToGlobal(QPoint(0, 0)),
                         scrolled->viewport()->size());
        const QRect shown = whole.intersected(view);
        EXPECT_EQ(shown.size(), whole.size().boundedTo(view.size()));
        EXPECT_TRUE(area.contains(shown));
        const QPoint centre = shown.center();
        // What the mouse meets there is the control, or a part of it.
        QWidget* hit = QApplication::widgetAt(centre);
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
            << (hit ? hit->metaObject()->className() : "nothing");
    }
    // End works from there.
    ScrollToShow(scrolled, window.End);
    QWidget* end = QApplication::widgetAt(window.End->mapToGlobal(window.End->rect().center()));
    ASSERT_EQ(end, window.End);
    QTest::mouseClick(end, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, EveryCaptionShowsWholeInTheWindowFace) {
    // The face depends on the fonts installed, so it is compared only where that family exists.
    // The size and the fit of the captions are checked either way.
    if (QFontDatabase::hasFamily("Liberation Sans")) {
        EXPECT_EQ(QFontInfo(window->Label[2]->font()).family(), "Liberation Sans");
    } else {
        std::cout << "Liberation Sans is not installed: the default face is used\n";
    }
    EXPECT_EQ(window->Label[2]->font().pointSizeF(), 7.5);
    ExpectEveryCaptionFits(window.get());

    // The dialog's too.
    Click(window->Load);
    // Found among the application's top-level windows, and only if visible, because a dialog that
    // was closed can stay in that list until it is deleted.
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
        // The Check array holds plain QCheckBox pointers, while the caption's rectangle belongs to
        // the derived class.
        auto* box = qobject_cast<ciarlotto_ui::WrappingCheckBox*>(check);
        ASSERT_NE(box, nullptr);
        const QRect caption = box->CaptionRect();
        EXPECT_GT(caption.height(), box->fontMetrics().lineSpacing());  // on two lines
        // Two pixels in from the bottom right corner of the caption is on its second line and far
        // from the box that shows the tick. A click there must still set the option; Space then
        // clears it again, so each round ends where it began.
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
    // The arrow's place is asked of the style with `editable` set, as the box is laid out
    // differently when it has an editor. The editor must end where the arrow begins, or the digits
    // would run beneath it.
    const QRect button = window->Livello->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, window->Livello);
    EXPECT_LE(edit->geometry().right(), button.left());
    for (const QString text : {"10", "255"}) {
        window->Livello->setEditText(text);
        // With the cursor at either end, the first digit is at the left edge and the last one
        // before the right edge: nothing is scrolled out of sight.
        const QPoint left(1, edit->height() / 2), right(edit->width() - 2, edit->height() / 2);
        // A line edit scrolls to keep its cursor in view. Were the text too wide, a cursor at 0
        // would hide the last digit and a cursor at the end would hide the first, so both ends
        // have to be tried.
        for (const int cursor : {0, static_cast<int>(text.size())}) {
            edit->setCursorPosition(cursor);
            EXPECT_EQ(edit->cursorPositionAt(left), 0) << text.toStdString();
            EXPECT_EQ(edit->cursorPositionAt(right), text.size()) << text.toStdString();
        }
    }
}

TEST_F(MainWindowTest, ATypedDepthIsUsedAsTyped) {
    LoadDirectly(kText);
    // With a count of 0 the run adds nothing to its starting characters. As these are as many as
    // the depth, "12" typed must give "12" in the count done.
    window->OutCar->setText("0");  // the seed alone: the count shows the depth
    QLineEdit* edit = window->Livello->lineEdit();
    QApplication::setActiveWindow(window.get());
    edit->setFocus();  // as typing into it gives it
    for (const char* typed : {"1", "12", "3"}) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Compared with the keys sent, so an entry that the box completed from its list would show
        // here. The last check of the list's length makes sure the typed depths were not added to
        // it.
        EXPECT_EQ(window->Livello->currentText(), typed);
        Click(window->Start);
        EXPECT_EQ(window->OutCarDone->text(), typed);
    }
    EXPECT_EQ(window->Livello->count(), 9);
}

TEST_F(MainWindowTest, TheKeyboardFocusStaysWithTheRunButtons) {
    LoadDirectly(kText);
    QApplication::setActiveWindow(window.get());
    // Sends Space to whichever widget has the focus at that moment rather than to a fixed button.
    // What happens next therefore shows where the focus really went.
    const auto press = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); };
    int finished = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });

    // Space on Start runs; the disabled Start hands the focus to Stop, which hands it back.
    window->Start->setFocus();
    window->OutCar->setText("50");
    press();
    EXPECT_EQ(finished, 1);
    // Disabling a focused button makes Qt pass the focus on, and the next control after Start in
    // the tab order is End. If the focus were left there, the second Space would close the window
    // instead of starting another run.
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
    // A zero timer fires the first time the run processes events, so this reads the focus near the
    // start of the run, before the 30 ms timer below clicks Stop.
    QTimer::singleShot(0, [&] { focusedDuringTheRun = QApplication::focusWidget(); });
    window->OutCar->setText("2000000000");
    QTimer::singleShot(30, [&] { Click(window->Arresto); });
    // click() raises the signal without a mouse press, so Start does not take the focus by being
    // clicked. The focus is still on Load when the run begins, which is the case wanted here.
    window->Start->click();
    EXPECT_EQ(focusedDuringTheRun, window->Arresto);
    EXPECT_EQ(QApplication::focusWidget(), window->Start);

    // The tab order is still the one laid down.
    EXPECT_EQ(window->Start->nextInFocusChain(), window->End);
}

TEST_F(MainWindowTest, APastedCountIsKeptAndReadWhole) {
    LoadDirectly(kText);
    // 1 << 20 is 1048576 zeros, well past the 32767 characters a line edit takes by default. A box
    // with that limit would keep just zeros and lose the digits at the end, so the run would get 0
    // instead of 50, and the depth 0 instead of 3.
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
    // Point and comma both work as the decimal separator, and the fraction is dropped, not
    // rounded: "10,9" gives 10. Blanks around the number and a sign are allowed. "-5" and "0.5"
    // ask for fewer characters than the seed has, so the 4 characters of the seed are what comes
    // out, without a message.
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
    // A text without a single space gives a run nowhere to begin. At depth 0 the message must
    // still ask for one character and use the singular; the colon in the text looked for pins the
    // end of that phrase.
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
    // Switched on twice and off once on purpose. Qt keeps override cursors on a stack shared by
    // the application, so a window that pushed one at each call would leave the wait cursor
    // standing after a single ShowBusy(false).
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

TEST_F(MainWindowTest, LongWorkShowsItsShareOverTheOutputUntilItEnds) {
    testing_support::AccessibilityRecorder recorder;
    window->ClearOutput();
    for (const char c : std::string("Nel ")) window->AppendOutput(static_cast<unsigned char>(c));
    auto* notice = window->Destinazione->viewport()->findChild<ciarlotto_ui::WorkNotice*>();
    ASSERT_NE(notice, nullptr);
    std::atomic<bool> quick{true}, release{false};
    std::atomic<std::uint32_t> reached{450};
    const auto work = [&](const ciarlotto::CancelFlag& cancel, ciarlotto::WorkShare& share) {
        if (quick) return;
        while (!release && !cancel) {
            ciarlotto::RaiseShare(&share, reached);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // Work done at once shows nothing.
    window->WorkWhileProcessingEvents(work);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(recorder.EventsOf(notice).empty());

    // The work is held until the notice has shown each share it reaches.
    quick = false;
    std::vector<QString> lines;
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(told, nullptr);
    std::vector<QVariant> values;  // as a screen reader reads them with each line
    QTimer watching;
    watching.setInterval(1);
    QObject::connect(&watching, &QTimer::timeout, [&] {
        // Before the work's first report the notice may show no share yet.
        if (!notice->isVisible() || notice->Percent() < 0) return;
        const QString line = notice->Line();
        if (!lines.empty() && lines.back() == line) return;
        lines.push_back(line);
        values.push_back(told->valueInterface()->currentValue());
        if (reached == 450) {
            reached = 760;
        } else {
            release = true;
        }
    });
    watching.start();
    window->WorkWhileProcessingEvents(work);
    watching.stop();
    EXPECT_EQ(lines, (std::vector<QString>{QString::fromUtf8("Preparazione del testo… 45 %"),
                                           QString::fromUtf8("Preparazione del testo… 76 %")}));
    EXPECT_EQ(values, (std::vector<QVariant>{45, 76}));
    EXPECT_FALSE(notice->isVisible());
    // Over the output, never part of it.
    EXPECT_EQ(window->Destinazione->Text(), "Nel ");
    const QRect area = window->Destinazione->viewport()->rect();
    EXPECT_TRUE(area.contains(notice->geometry()));
    EXPECT_LE(std::abs(notice->geometry().center().x() - area.center().x()), 1);
    // Told once as a notification of what goes on, its share as a value from 0 to 100, told
    // again as it grows.
    EXPECT_EQ(told->role(), QAccessible::Notification);
    EXPECT_EQ(told->text(QAccessible::Name), QString::fromUtf8("Preparazione del testo…"));
    ASSERT_NE(told->valueInterface(), nullptr);
    EXPECT_EQ(told->valueInterface()->minimumValue(), 0);
    EXPECT_EQ(told->valueInterface()->maximumValue(), 100);
    int shown = 0, renamed = 0;
    std::vector<QVariant> changes;
    for (const auto& event : recorder.EventsOf(notice)) {
        shown += event.type == QAccessible::ObjectShow;
        renamed += event.type == QAccessible::NameChanged;
        if (event.type == QAccessible::ValueChanged) changes.push_back(event.value);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(renamed, 0);
    EXPECT_EQ(changes, (std::vector<QVariant>{76}));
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
    // Only the topmost row of pixels is compared, which belongs to the frame. More than half of it
    // has to change, so the caret, a few pixels wide at most, cannot satisfy this.
    for (int x = 0; x < before.width(); ++x) {
        if (before.pixel(x, 0) != after.pixel(x, 0)) ++changedOnTheFrame;
    }
    EXPECT_GT(changedOnTheFrame, before.width() / 2);
}

TEST_F(MainWindowTest, ReturnAndEnterPressTheFocusedButton) {
    LoadDirectly(kText);
    QApplication::setActiveWindow(window.get());
    int finished = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });
    // The two keys differ in code and in modifiers: Enter on the numeric pad comes with
    // KeypadModifier, which a handler that compares modifiers strictly would miss.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        // The init-captures copy the names because C++17 does not let a lambda capture a
        // structured binding as it is.
        const auto press = [&, key = key, modifiers = modifiers] {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        finished = 0;
        window->Start->setFocus();
        window->OutCar->setText("50");
        press();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(window->OutCarDone->text(), "50");

        // On Stop, which has the focus during a long run.
        window->OutCar->setText("2000000000");
        QWidget* focused = nullptr;
        QTimer::singleShot(50, [&] {
            focused = QApplication::focusWidget();
            press();
        });
        press();
        EXPECT_EQ(finished, 2);
        EXPECT_EQ(focused, window->Arresto);
        // Falling short of the count asked for proves that the key stopped the run.
        EXPECT_LT(window->OutCarDone->text().toLongLong(), 2000000000);

        window->Load->setFocus();
        press();
        ASSERT_NE(window->Dialog(), nullptr);
        CloseDialog();
    }
    // Left for last, as End closes the window the rounds above still need.
    window->End->setFocus();
    QTest::keyClick(window->End, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ScreenReadersHearWhatEachControlHolds) {
    testing_support::AccessibilityRecorder screenReader;
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window.get());
    EXPECT_EQ(frame->role(), QAccessible::Window);  // a "frame" on the desktop's bus
    EXPECT_EQ(frame->text(QAccessible::Name), "Ciarlotto");

    Main& w = *window;
    // Some captions appear twice in the window, on a frame at the top and on one at the bottom.
    // The number boxes therefore have longer names of their own, so that they are not mistaken for
    // the text boxes beside them.
    const std::vector<std::pair<QWidget*, QString>> names = {
        {w.Origine, "Testo d'ingresso"},
        {w.Destinazione, "Testo d'uscita"},
        {w.Livello, "Profondità"},
        {w.InCar, "Caratteri del testo d'ingresso"},
        {w.TextAtt, "Caratteri del testo attuale"},
        {w.OutCarDone, "Caratteri generati"},
        {w.OutCar, "Caratteri da generare"},
        {w.Check[0], "Elimina virgolette e parentesi"},
        {w.Load, "Load"},
        {w.Arresto, "Stop"},
        {w.Frame[2], "Profondità"},
    };
    for (const auto& [widget, name] : names) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name)
            << widget->metaObject()->className();
    }
    // No two controls the focus reaches answer to one name (the depth box's text is the box).
    QStringList focusable;
    // Takes just what the focus can reach at present: hidden widgets and those that refuse the
    // focus are left out. An empty name and a repeated one are both failures, since a listener has
    // nothing else to tell the controls apart.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible() ||
            widget == w.Livello->lineEdit())
            continue;
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << widget->metaObject()->className();
        EXPECT_FALSE(focusable.contains(name)) << name.toStdString();
        focusable.append(name);
    }

    // After the run the three read-only boxes hold three digits each: 234, 234 and 500. The
    // selection tested further down needs at least that many.
    LoadDirectly(kText);
    Click(w.Start);
    w.repaint();  // the boxes scroll their text where they paint it
    for (QLineEdit* box : {w.InCar, w.TextAtt, w.OutCarDone}) {
        SCOPED_TRACE(box->accessibleName().toStdString());
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(box);
        EXPECT_TRUE(shown->state().readOnly);
        EXPECT_FALSE(shown->state().editable);
        EXPECT_EQ(shown->editableTextInterface(), nullptr);
        EXPECT_EQ(shown->text(QAccessible::Value), box->text());
        QAccessibleTextInterface* text = shown->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->characterCount(), box->text().size());
        EXPECT_EQ(text->text(0, text->characterCount()), box->text());
        // Each digit where it is drawn: inside the box, left to right, and found there again.
        int left = std::numeric_limits<int>::min();
        for (int i = 0; i < text->characterCount(); ++i) {
            const QRect at = text->characterRect(i);
            EXPECT_TRUE(QRect(box->mapToGlobal(QPoint(0, 0)), box->size()).contains(at)) << i;
            EXPECT_GT(at.left(), left);
            left = at.left();
            // The reverse way: a point one pixel into the digit, at half its height, must lead
            // back to the same index.
            EXPECT_EQ(text->offsetAtPoint(at.topLeft() + QPoint(1, at.height() / 2)), i);
        }
        // The end offset is exclusive: 1 to 3 selects the second and third digits, "34" out of
        // "234". The selection has to appear in the widget itself and read back the same through
        // the interface.
        text->setSelection(0, 1, 3);
        EXPECT_EQ(box->selectedText(), box->text().mid(1, 2));
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 3));
    }
    // The count to generate is the counterpart: a box that can be typed in must offer the editing
    // interface that the three above do not have.
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(w.OutCar);
    EXPECT_TRUE(count->state().editable);
    EXPECT_FALSE(count->state().readOnly);
    EXPECT_NE(count->editableTextInterface(), nullptr);
}

TEST_F(MainWindowTest, NoControlCrossesTheLineOfItsFrame) {
    // The positions checked here come from the style in use, so its name is printed to make a
    // failure understandable.
    std::cout << "style: " << QApplication::style()->name().toStdString() << "\n";
    const QImage shot = window->grab().toImage();
    const QColor ground = window->palette().color(QPalette::Window);
    for (QGroupBox* frame : window->Frame) {
        SCOPED_TRACE(frame->title().toStdString());
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        QStyle* style = frame->style();
        const QRect line =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame);
        const QRect caption =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        EXPECT_LT(caption.top(), line.top());
        EXPECT_GT(caption.bottom(), line.top());  // the caption stands on the line
        // Inside the two pixels of the etched line, and clear of the caption.
        const QRect inside = line.adjusted(2, 2, -2, -2);
        // Only direct children, because their geometry is given in the frame's own coordinates,
        // the same ones as `inside`. A grandchild's would be relative to another widget.
        for (QWidget* control : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(inside.contains(control->geometry())) << control->metaObject()->className();
            EXPECT_FALSE(control->geometry().intersects(caption))
                << control->metaObject()->className();
        }
        // The line is drawn where the style says, and broken by the caption.
        const QPoint at = frame->mapTo(window.get(), QPoint(caption.right() + 3, line.top()));
        EXPECT_NE(shot.pixelColor(at), ground);
        const QPoint gap = frame->mapTo(window.get(), QPoint(caption.left() + 1, line.top()));
        EXPECT_EQ(shot.pixelColor(gap), ground);
    }
}

TEST_F(MainWindowTest, ANewLoadLetsGoOfTheTextReplacedAndItsModels) {
    // Done with and without case folding, as the run may keep a different working text and model
    // for each, and either could hold on to the text loaded.
    for (const bool foldCase : {false, true}) {
        SCOPED_TRACE(foldCase);
        LoadDirectly(kText);
        window->Check[2]->setChecked(foldCase);
        Click(window->Start);  // keeps its working text and model for the next run
        // A weak pointer watches the old text without owning it. It expires only when the last
        // shared owner has let go, so a copy of the pointer kept by a model or a working text
        // would be noticed.
        const std::weak_ptr<const std::string> replaced = window->InTesto.InTesto;
        Open(WriteFile(folder.path(), "nuovo.txt", "un testo nuovo e breve"));
        EXPECT_TRUE(replaced.expired());
        EXPECT_EQ(*window->InTesto.InTesto, "un testo nuovo e breve");
    }
}

// A text of many megabytes replaced by a new load goes, with its working text and model, on the
// window's pool, which hands the memory back to the system there; a small one goes at once.
TEST_F(MainWindowTest, ALargeTextReplacedIsLetGoOfOffTheWindowsThread) {
    struct Freed {
        std::atomic<bool> done{false};
        std::thread::id on;
    };
    // A loaded text that says on which thread its bytes went.
    const auto watched = [](std::string bytes, Freed& freed) {
        const auto size = static_cast<std::int32_t>(bytes.size());
        auto* held = new std::string(std::move(bytes));
        return ciarlotto::LoadedText{
            std::shared_ptr<const std::string>(held,
                                               [&freed](const std::string* text) {
                                                   freed.on = std::this_thread::get_id();
                                                   delete text;
                                                   freed.done = true;
                                               }),
            size};
    };
    Freed small, large;
    window->TakeLoadedText(watched(kText, small));
    Click(window->Start);
    window->TakeLoadedText(watched(std::string(24 << 20, 'a') + " " + kText, large));
    EXPECT_TRUE(small.done);
    EXPECT_EQ(small.on, std::this_thread::get_id());

    window->OutCar->setText("50");
    Click(window->Start);  // its model built, and kept
    EXPECT_EQ(window->OutCarDone->text(), "50");
    QSignalSpy released(window.get(), &Main::ReplacedReleased);
    LoadDirectly(kText);
    ASSERT_TRUE(released.count() == 1 || released.wait(60000));
    EXPECT_TRUE(large.done);
    EXPECT_NE(large.on, std::this_thread::get_id());
}

// A window whose output box runs out of memory after a few characters.
class StarvedMain : public Main {
  public:
    using Main::Main;
    // The throw comes on the 21st character, before it is passed on. The box thus keeps exactly
    // 20, the number the test expects to find afterwards.
    void AppendOutput(unsigned char ch) override {
        if (++appended > 20) throw std::bad_alloc();
        Main::AppendOutput(ch);
    }
    int appended = 0;
};

TEST_F(MainWindowTest, OutOfMemoryInARunIsSaidInWords) {
    // The fixture's window is destroyed before the starved one is built, so two main windows never
    // exist together.
    window.reset();
    auto* starved = new StarvedMain(folder.path());
    window.reset(starved);
    window->show();
    LoadDirectly(kText);
    MessageBoxCatcher boxes;
    Click(window->Start);
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString message = boxes.Texts().front();
    EXPECT_TRUE(message.startsWith("La generazione si è interrotta: la memoria non basta"))
        << message.toStdString();
    // The user must get a sentence and not the exception's own text. The checks after it make sure
    // the window has come out of the run: buttons back, output kept.
    EXPECT_FALSE(message.contains("bad_alloc"));
    EXPECT_FALSE(window->Running());
    EXPECT_TRUE(window->Start->isEnabled() && window->Load->isEnabled());
    EXPECT_FALSE(window->Arresto->isEnabled());
    EXPECT_EQ(window->Destinazione->Bytes().size(), 20u);  // what it had stays
}

TEST_F(MainWindowTest, AViewShortOfMemoryIsSaidOnceWithoutStoppingTheWindow) {
    LoadDirectly(kText);
    emit window->Origine->LayoutOutOfMemory();
    emit window->Destinazione->LayoutOutOfMemory();
    // The notice returns at once: no nested loop, and the window goes on.
    QList<QMessageBox*> boxes;
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        boxes = window->findChildren<QMessageBox*>();
        return boxes.size() == 1 && boxes.front()->isVisible();
    }));
    EXPECT_TRUE(boxes.front()->text().startsWith("La memoria non basta per impaginare"));
    EXPECT_EQ(boxes.front()->windowModality(), Qt::WindowModal);
    boxes.front()->done(QMessageBox::Ok);
    EXPECT_TRUE(
        testing_support::WaitUntil([&] { return window->findChildren<QMessageBox*>().isEmpty(); }));
    EXPECT_EQ(window->Origine->Bytes(), kText);  // nothing loaded is lost
}

// Reads the bytes without any text conversion. A file that cannot be opened gives a marker instead
// of an empty string, so a missing file is not taken for an empty one.
std::string Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
    return file.readAll().toStdString();
}

TEST_F(MainWindowTest, SavesTheGeneratedTextByteForByte) {
    // Every byte value, lone carriage returns and line feeds, and bytes that are not UTF-8.
    std::string text = kText + "\r\n\r\x80\xE8\xC3\xA8\n";
    // Bytes are appended one at a time, because the loop starts with NUL, at which a C string
    // would end.
    for (int i = 0; i < 256; ++i) {
        text += ' ';
        text += static_cast<char>(i);
    }
    LoadDirectly(text);
    window->Livello->setEditText("1");
    window->OutCar->setText("20000");
    Click(window->Start);
    // A copy, so that the comparison does not depend on what the box holds later.
    const std::string output(window->Destinazione->Bytes());
    ASSERT_GE(output.size(), 20000u);

    const QString path = folder.path() + "/uscita.txt";
    EXPECT_TRUE(window->SaveOutput(path));
    EXPECT_EQ(Contents(path), output);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path), &status), 0);
    EXPECT_NE(status.st_mode & S_IRUSR, 0u);
    EXPECT_NE(status.st_mode & S_IWUSR, 0u);

    // A file replaced keeps its permissions, and nothing else is left in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(path), 0640), 0);
    window->OutCar->setText("7");
    Click(window->Start);
    EXPECT_TRUE(window->SaveOutput(path));
    EXPECT_EQ(Contents(path), std::string(window->Destinazione->Bytes()));
    ASSERT_EQ(::stat(QFile::encodeName(path), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Hidden entries are listed too, so a temporary file left beside the saved one is noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"uscita.txt"});

    // An empty output is an empty file.
    window->Destinazione->Clear();
    EXPECT_TRUE(window->SaveOutput(path));
    EXPECT_EQ(Contents(path), "");
}

TEST_F(MainWindowTest, ASaveThatFailsSaysWhyAndLeavesNothingHalfWritten) {
    LoadDirectly(kText);
    Click(window->Start);
    const QString root = folder.path();
    // Sets the stage for the table: a plain file that a path tries to use as a folder, and a
    // folder whose name looks like that of a text file.
    WriteFile(root, "file", "not a folder");
    QDir(root).mkdir("folder.txt");
    // Even for root, who may write anywhere else.
    const std::vector<std::pair<QString, QString>> cases = {
        {root + "/file/uscita.txt", "una parte del percorso non è una cartella"},
        {root + "/missing/uscita.txt", "la cartella non esiste"},
        {root + "/folder.txt", "è una cartella"},
        {"/proc/uscita.txt", "la cartella non accetta file nuovi"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        MessageBoxCatcher boxes;
        EXPECT_FALSE(window->SaveOutput(path));
        // SaveOutput returns false before its message need be on the screen, so the event loop is
        // turned until the catcher has a text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().isEmpty(); }));
        const QString message = boxes.Texts().front();
        EXPECT_TRUE(message.startsWith("Impossibile salvare \"" + QFileInfo(path).fileName() +
                                       "\": " + reason))
            << message.toStdString();
        EXPECT_FALSE(QFileInfo(path).isFile());
    }

    // Cut short by a full disk (here a limit on file sizes): the file there before stays whole.
    const QString path = WriteFile(root, "vecchio.txt", "il testo di prima");
    // 100000 characters against a limit of 4096 bytes: the write starts well and fails partway,
    // which is when an existing file could be damaged.
    window->OutCar->setText("100000");
    Click(window->Start);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{4096, limit.rlim_max};
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report. Only the soft limit is lowered; the hard
    // one stays, so the old value can be put back without privileges.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageBoxCatcher boxes;
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before any assertion can leave the test or print. Otherwise they would go on affecting the
    // rest of the program.
    const bool saved = window->SaveOutput(path);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().isEmpty(); }));
    EXPECT_TRUE(boxes.Texts().front().contains("supera la dimensione consentita"))
        << boxes.Texts().front().toStdString();
    EXPECT_EQ(Contents(path), "il testo di prima");
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"file", "vecchio.txt"}));
}

// Every reason a load from the main window can give is said in Italian.
TEST(FileErrorWords, EveryReasonForALoadIsItalian) {
    using ciarlotto::LoadRefusal;
    using Cause = LoadRefusal::Cause;
    const std::vector<std::pair<LoadRefusal, std::string>> cases = {
        {{Cause::SystemError, ENOENT}, "file o cartella inesistente"},
        {{Cause::SystemError, EACCES}, "permesso negato"},
        {{Cause::SystemError, EPERM}, "permesso negato"},
        {{Cause::SystemError, ENOTDIR}, "una parte del percorso non è una cartella"},
        {{Cause::SystemError, ELOOP}, "troppi collegamenti simbolici nel percorso"},
        {{Cause::SystemError, EIO}, "errore di lettura (errore di ingresso/uscita)"},
        {{Cause::SystemError, ENOMEM}, "errore di sistema 12 (Cannot allocate memory)"},
        {{Cause::SystemError, 9999}, "errore di sistema 9999 (Unknown error 9999)"},
        {{Cause::NameTooLong, 0}, "il nome è troppo lungo"},
        {{Cause::PathTooLong, 0}, "il percorso è troppo lungo"},
        {{Cause::Folder, 0}, "è una cartella, non un file"},
        {{Cause::Fifo, 0}, "non è un file regolare ma una FIFO"},
        {{Cause::Socket, 0}, "non è un file regolare ma un socket"},
        {{Cause::CharacterDevice, 0}, "non è un file regolare ma un dispositivo a caratteri"},
        {{Cause::BlockDevice, 0}, "non è un file regolare ma un dispositivo a blocchi"},
        {{Cause::UnknownKind, 0}, "non è un file regolare ma di un tipo sconosciuto"},
        {{Cause::TooLarge, 0}, "è più grande di 2147483647 byte"},
        {{Cause::OutOfMemory, 0}, "la memoria non basta per contenerlo"},
        {{Cause::Cancelled, 0}, "il caricamento è stato annullato"},
    };
    for (const auto& [refusal, words] : cases) {
        EXPECT_EQ(ciarlotto_ui::LoadRefusalReason(refusal), words);
    }
}

TEST(SaveDialog, NamesFileTypesWithoutReadingTheFiles) {
    // /proc/kmsg never answers a read (as root it can be opened): a look at its first bytes
    // would block the window's thread for good. The alarm turns a hang into a failure.
    if (!QFileInfo("/proc/kmsg").isReadable()) GTEST_SKIP() << "/proc/kmsg cannot be opened here";
    QPointer<QFileDialog> dialog = ciarlotto_ui::NewSaveDialog(nullptr, "/proc");
    ::alarm(30);
    const QFileInfo kmsg("/proc/kmsg");
    EXPECT_FALSE(dialog->iconProvider()->type(kmsg).isEmpty());
    EXPECT_FALSE(dialog->iconProvider()->icon(kmsg).isNull());
    dialog->show();
    // The folder listed, then drawn: each row's icon and type asked for as it is drawn.
    auto* listed = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(listed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QModelIndex kmsgType = listed->index("/proc/kmsg", 2);
            return listed->rowCount(listed->index("/proc")) > 1 &&
                   !listed->data(kmsgType).toString().isEmpty();
        },
        25000));
    EXPECT_FALSE(dialog->grab().isNull());
    ::alarm(0);
    dialog->close();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return dialog.isNull(); }));
}

// The entries of the context menu that `view` opens on `reason`, each with its key and whether
// it can be chosen ("Copia\tCtrl+C on").
QStringList MenuOf(QWidget* view, QContextMenuEvent::Reason reason = QContextMenuEvent::Keyboard) {
    QStringList entries;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                entries.append(action->text() + '\t' + action->shortcut().toString() +
                               (action->isEnabled() ? " on" : " off"));
            }
            menu->close();
        }
    });
    QContextMenuEvent event(reason, QPoint(10, 10), view->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view, &event);
    return entries;
}

TEST_F(MainWindowTest, SaveAsIsInTheOutputMenuAndOnCtrlS) {
    // Nothing to save yet: offered, but off, and Ctrl+S opens nothing.
    QApplication::setActiveWindow(window.get());
    EXPECT_FALSE(window->SaveAs->isEnabled());
    QTest::keyClick(window->Load, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr);

    LoadDirectly(kText);
    Click(window->Start);
    EXPECT_TRUE(window->SaveAs->isEnabled());

    // The output box's context menu offers it after its own entries, each with its key, from the
    // mouse as from the keyboard; the source box's has the box's own entries alone.
    window->Destinazione->SelectAll();
    // ("Copia comando" waits for a text loaded from a file.)
    const QStringList output = {"Copia\tCtrl+C on", "Seleziona tutto\tCtrl+A on",
                                "Salva con nome…\tCtrl+S on", "Copia comando\t off"};
    EXPECT_EQ(MenuOf(window->Destinazione), output);
    EXPECT_EQ(MenuOf(window->Destinazione->viewport(), QContextMenuEvent::Mouse), output);
    EXPECT_EQ(MenuOf(window->Origine),
              (QStringList{"Copia\tCtrl+C off", "Seleziona tutto\tCtrl+A on"}));

    // Ctrl+S, from any control, asks where in a save dialog, which writes there.
    QApplication::setActiveWindow(window.get());
    window->Load->setFocus();
    QTest::keyClick(window->Load, Qt::Key_S, Qt::ControlModifier);
    auto* dialog = window->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->setDirectory(folder.path());
    dialog->selectFile("uscita");
    static_cast<QDialog*>(dialog)->accept();             // as its Save button does
    const QString path = folder.path() + "/uscita.txt";  // the suffix added
    ASSERT_TRUE(
        testing_support::WaitUntil([&] { return window->findChild<QFileDialog*>() == nullptr; }));
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return Contents(path) == std::string(window->Destinazione->Bytes()); }));

    // Not during a run, whose text is still growing.
    bool offDuringTheRun = false;
    DuringALongRun([&] { offDuringTheRun = !window->SaveAs->isEnabled(); });
    EXPECT_TRUE(offDuringTheRun);
    EXPECT_TRUE(window->SaveAs->isEnabled());

    // Nor after a run that leaves the box empty (no context and no count).
    window->Livello->setEditText("0");
    window->OutCar->setText("0");
    Click(window->Start);
    ASSERT_TRUE(window->Destinazione->Bytes().empty());
    EXPECT_FALSE(window->SaveAs->isEnabled());
}

// What `command` writes on standard output when /bin/sh runs it, and its exit status.
std::pair<std::string, int> ShellOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {out, -1};
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(RepeatCommand, QuotesEachWordForAPosixShell) {
    using ciarlotto_ui::ShellQuoted;
    EXPECT_EQ(ShellQuoted("esempio.txt"), "'esempio.txt'");
    EXPECT_EQ(ShellQuoted(" 6 "), "' 6 '");
    EXPECT_EQ(ShellQuoted("l'aria"), "'l'\\''aria'");
    EXPECT_EQ(ShellQuoted("$HOME `x` \"y\" \\"), "'$HOME `x` \"y\" \\'");
    EXPECT_EQ(ShellQuoted("caff\xC3\xA8"), "'caff\xC3\xA8'");  // UTF-8 stays as it is
    // A byte that is no UTF-8 is written through printf, so that the line is text.
    EXPECT_EQ(ShellQuoted("caff\xE8"), "'caff'\"$(printf '\\350')\"''");
    EXPECT_EQ(ShellQuoted(""), "''");
    // The shell gives back each word byte for byte.
    for (const std::string& word :
         {std::string("l'aria \"è\" bella.txt"), std::string("a\xE8\xFF b"), std::string("-n"),
          std::string("\xC3\x28"), std::string("''")}) {
        const auto [out, status] = ShellOutput("printf '%s' " + ShellQuoted(word));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, word);
    }
}

// The command names the ciarlotto-gen beside the program where one can run there (the build
// folder), else the installed one: an installed window lives in a folder of its own.
TEST(RepeatCommand, NamesTheToolBesideTheProgramElseTheInstalledOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string beside = QFile::encodeName(folder.filePath("ciarlotto-gen")).toStdString();
    const std::string installed = "/usr/bin/ciarlotto-gen";
    EXPECT_EQ(ciarlotto_ui::ToolOfThisBuild(beside, installed), installed);  // none beside
    std::ofstream(beside) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(beside.c_str(), 0644), 0);
    EXPECT_EQ(ciarlotto_ui::ToolOfThisBuild(beside, installed), installed);  // not a program
    ASSERT_EQ(::chmod(beside.c_str(), 0755), 0);
    EXPECT_EQ(ciarlotto_ui::ToolOfThisBuild(beside, installed), beside);
}

// "Copia comando" puts on the clipboard the line of shell that writes the output shown again,
// byte for byte: the real ciarlotto-gen of this build, run by /bin/sh on the file loaded.
TEST_F(MainWindowTest, CopiaComandoWritesTheSameTextAgain) {
    window->CommandProgram = CIARLOTTO_GEN_PATH;
    EXPECT_FALSE(window->CopyCommand->isEnabled());  // no run yet
    EXPECT_EQ(MenuOf(window->Destinazione).back(), "Copia comando\t off");
    const std::string text = kText + " e la cosa di ieri, (detta) \"fra\" noi: FINE";
    const QString path =
        WriteFile(folder.path(), "l'aria \"è\" bella.txt", QByteArray::fromStdString(text));
    Open(path);

    struct Case {
        bool strip, letters, fold;
        QString depth, count;
    };
    const std::vector<Case> cases = {
        {false, false, false, "4", "500"}, {true, true, true, " 6 ", "300"},
        {false, true, false, "2", "1000"}, {true, false, true, "10", " 250 "},
        {false, false, true, "3", "+80"},  {true, false, false, "1", "2000"},
    };
    const auto copied = [this] {
        QApplication::clipboard()->clear();
        window->CopyCommand->trigger();
        return QApplication::clipboard()->text().toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth.toStdString() + " " + c.count.toStdString());
        window->Check[0]->setChecked(c.strip);
        window->Check[1]->setChecked(c.letters);
        window->Check[2]->setChecked(c.fold);
        window->Livello->setEditText(c.depth);
        window->OutCar->setText(c.count);
        Click(window->Start);
        ASSERT_TRUE(window->CopyCommand->isEnabled());
        const std::string command = copied();
        EXPECT_EQ(command, window->Command());
        EXPECT_EQ(command.find('\n'), std::string::npos);  // one line
        EXPECT_EQ(command.rfind("'" CIARLOTTO_GEN_PATH "' ", 0), 0u) << command;
        EXPECT_NE(command.find(" --depth " + ciarlotto_ui::ShellQuoted(c.depth.toStdString())),
                  std::string::npos)
            << command;
        const auto [out, status] = ShellOutput(command);
        EXPECT_EQ(status, 0) << command;
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out, window->Destinazione->Bytes()) << command;
    }

    // A run stopped short is repeated to where it stopped.
    window->Check[0]->setChecked(false);
    window->Livello->setEditText("5");
    DuringALongRun([] {});
    const auto [stopped, stoppedStatus] = ShellOutput(copied());
    EXPECT_EQ(stoppedStatus, 0);
    EXPECT_EQ(stopped, window->Destinazione->Bytes());

    // A file no longer at its path keeps its command, with the path it was loaded from.
    const std::string before = copied();
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(window->CopyCommand->isEnabled());
    EXPECT_EQ(copied(), before);
    EXPECT_NE(before.find(ciarlotto_ui::ShellQuoted(QFile::encodeName(path).toStdString())),
              std::string::npos);

    // A run refused leaves the text shown, and its command, as they were.
    window->Livello->setEditText("abc");
    {
        MessageBoxCatcher boxes;
        Click(window->Start);
    }
    EXPECT_EQ(copied(), before);

    // A name that is not UTF-8 still gives a line of text that reads the very file.
    const QByteArray latin = QFile::encodeName(folder.path()) + "/caff\xE8.txt";
    { std::ofstream(latin.constData(), std::ios::binary) << text; }
    MessageBoxCatcher boxes;  // should it be refused, the test goes on to say so
    QSignalSpy opened(window.get(), &Main::OpenFinished);
    window->OpenFile(latin);
    ASSERT_TRUE(opened.wait(10000));
    ASSERT_EQ(*window->InTesto.InTesto, text);
    window->Livello->setEditText("4");
    window->OutCar->setText("400");
    Click(window->Start);
    const std::string command = copied();
    EXPECT_EQ(QString::fromStdString(command).toStdString(), command);
    const auto [out, status] = ShellOutput(command);
    EXPECT_EQ(status, 0) << command;
    EXPECT_EQ(out, window->Destinazione->Bytes()) << command;
}

TEST_F(MainWindowTest, AFileGivenAtStartUpLoadsAsTheDialogWould) {
    const std::string bytes = "Caff\xE8 e caff\xC3\xA8\r\ncon la panna ";
    Open(WriteFile(folder.path(), "testo.txt", QByteArray::fromStdString(bytes)));
    EXPECT_EQ(*window->InTesto.InTesto, bytes);
    EXPECT_EQ(window->InTesto.NLettere, static_cast<int>(bytes.size()));
    EXPECT_EQ(window->InCar->text(), QString::number(bytes.size()));
    EXPECT_EQ(window->Origine->Bytes(), bytes);
    EXPECT_TRUE(window->Start->isEnabled() && window->Load->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Refused with the true reason in the window's language, Italian (the dialog speaks
    // English); the text loaded before stays, and so do the buttons.
    const QString root = folder.path();
    QDir(root).mkdir("cartella.txt");
    ::mkfifo(QFile::encodeName(root + "/coda.txt"), 0600);
    const std::vector<std::pair<QString, QString>> refusals = {
        {root + "/mancante.txt",
         "Impossibile caricare \"mancante.txt\": file o cartella inesistente."},
        {root + "/cartella.txt",
         "Impossibile caricare \"cartella.txt\": è una cartella, non un file."},
        {root + "/coda.txt",
         "Impossibile caricare \"coda.txt\": non è un file regolare ma una FIFO."},
        {root + "/testo.txt/dentro.txt",
         "Impossibile caricare \"dentro.txt\": una parte del percorso non è una cartella."},
    };
    for (const auto& [path, message] : refusals) {
        SCOPED_TRACE(path.toStdString());
        MessageBoxCatcher boxes;
        Open(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().isEmpty(); }));
        EXPECT_EQ(boxes.Texts().front(), message);
        EXPECT_EQ(*window->InTesto.InTesto, bytes);
        EXPECT_TRUE(window->Start->isEnabled() && window->Load->isEnabled());
    }

    // In a fresh window, a refusal leaves Start off, with nothing to run on.
    window = std::make_unique<Main>(folder.path());
    window->show();
    MessageBoxCatcher boxes;
    Open(root + "/mancante.txt");
    EXPECT_FALSE(window->Start->isEnabled());
    EXPECT_TRUE(window->Load->isEnabled());
}

TEST_F(MainWindowTest, LoadAndStartWaitWhileAFileIsOpened) {
    const QString path = WriteFile(folder.path(), "grande.txt", QByteArray(64 << 20, 'a') + " b");
    QSignalSpy finished(window.get(), &Main::OpenFinished);
    window->OpenFile(QFile::encodeName(path));
    EXPECT_TRUE(window->Opening());
    EXPECT_FALSE(window->Load->isEnabled() || window->Start->isEnabled());
    EXPECT_TRUE(window->End->isEnabled());
    Click(window->Load);  // nothing: no dialog while the file is read
    EXPECT_EQ(window->Dialog(), nullptr);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(window->InTesto.NLettere, (64 << 20) + 2);

    // Closing the window drops a read still going, and leaves it as it was before.
    window->OpenFile(QFile::encodeName(path));
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Opening());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));  // what was queued meanwhile, taken
    EXPECT_TRUE(window->Load->isEnabled() && window->Start->isEnabled());
    EXPECT_EQ(window->InTesto.NLettere, (64 << 20) + 2);
}

// What a file manager's drag of `paths` carries.
std::unique_ptr<QMimeData> DragOf(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    // The paths go along as plain text too. A line edit accepts text that is dragged over it, so
    // without this the count box would have no reason to compete with the window for the drag.
    data->setText(paths.join('\n'));
    return data;
}

// What a file manager offers: copy, move or link, a move proposed (as Shift asks).
constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// The action with which the window answers a drag of `data` over `target` (its coordinates'
// centre) that offers `offered`; Qt::IgnoreAction where it refuses the drag.
Qt::DropAction DragAnswer(QWidget* target, const QMimeData* data,
                          Qt::DropActions offered = kFileManagerActions) {
    QDragEnterEvent enter(target->rect().center(), offered, data, Qt::LeftButton,
                          Qt::ShiftModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
}

// Whether the window takes a drag of `data` over `target`.
bool TakesDrag(QWidget* target, const QMimeData* data) {
    return DragAnswer(target, data) != Qt::IgnoreAction;
}

TEST_F(MainWindowTest, ATextFileDroppedOnTheWindowLoads) {
    LoadDirectly(kText);
    const QString path = WriteFile(folder.path(), "trascinato.txt", "un testo trascinato qui");
    const auto drag = DragOf({path});
    // On the count box the drag is the window's, not text to type in.
    const std::vector<QWidget*> places = {window->OutCar, window->Livello->lineEdit(),
                                          window->Origine->viewport(), window.get()};
    // The window only reads the file: it answers with a copy, whatever the source proposes (a
    // move would let a file manager delete the file), and a drag that can only move is refused.
    for (QWidget* over : places) {
        EXPECT_EQ(DragAnswer(over, drag.get()), Qt::CopyAction) << over->metaObject()->className();
    }
    EXPECT_EQ(DragAnswer(window.get(), drag.get(), Qt::MoveAction), Qt::IgnoreAction);
    const QString countBefore = window->OutCar->text();
    QSignalSpy finished(window.get(), &Main::OpenFinished);
    ASSERT_TRUE(TakesDrag(window->OutCar, drag.get()));
    QDropEvent drop(QPointF(window->OutCar->rect().center()), kFileManagerActions, drag.get(),
                    Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(drop.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(window->OutCar, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(*window->InTesto.InTesto, "un testo trascinato qui");
    EXPECT_EQ(window->OutCar->text(), countBefore);

    // Refused: two files, a file that is not local, anything during a run or with the dialog.
    EXPECT_FALSE(TakesDrag(window.get(), DragOf({path, path}).get()));
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl("https://example.org/testo.txt")});
    EXPECT_FALSE(TakesDrag(window.get(), remote.get()));
    bool takenDuringARun = true;
    DuringALongRun([&] { takenDuringARun = TakesDrag(window.get(), drag.get()); });
    EXPECT_FALSE(takenDuringARun);
    Click(window->Load);
    EXPECT_FALSE(TakesDrag(window.get(), drag.get()));
    CloseDialog();
    EXPECT_TRUE(TakesDrag(window.get(), drag.get()));
}

TEST_F(MainWindowTest, CtrlOLoadsEscapeStopsAndCtrlQEnds) {
    LoadDirectly(kText);
    QApplication::setActiveWindow(window.get());
    // Keys go to whatever has the focus, not to the window, since the shortcuts must work from any
    // control.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    };
    window->OutCar->setFocus();
    key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_NE(window->Dialog(), nullptr);
    CloseDialog();

    // Escape stops a run, and outside one leaves everything as it was.
    int finished = 0;
    QObject::connect(window.get(), &Main::RunFinished, [&] { ++finished; });
    bool runningAfterEscape = true;
    DuringALongRun([&] {
        key(Qt::Key_Escape);
        // Read straight after the key, still inside the run's call. The helper would click Stop by
        // itself if Escape had done nothing, and `finished` would be 1 all the same; this flag is
        // what tells the two apart.
        runningAfterEscape = window->Arresto->isEnabled();
    });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(runningAfterEscape);
    window->Start->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible() && window->Start->isEnabled());

    // Ctrl+O does nothing during a run, as Load is off then; Ctrl+Q ends even then.
    bool dialogDuringTheRun = true;
    DuringALongRun([&] {
        // Ctrl+O is tried first and its effect noted at once, because Ctrl+Q then stops the run
        // and closes the window, after which no dialog could be expected anyway.
        key(Qt::Key_O, Qt::ControlModifier);
        dialogDuringTheRun = window->Dialog() != nullptr;
        key(Qt::Key_Q, Qt::ControlModifier);
    });
    EXPECT_FALSE(dialogDuringTheRun);
    EXPECT_FALSE(window->isVisible());
    // The shortcuts must not have altered what is shown: no key names or ampersands in the
    // captions.
    EXPECT_EQ(window->Load->text(), "Load");
    EXPECT_EQ(window->End->text(), "End");
    EXPECT_EQ(window->windowTitle(), "Ciarlotto");
}

}  // namespace
