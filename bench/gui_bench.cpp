// Times the real main window: loads through the dialog, sets the controls, clicks Start and
// waits for the run to return. One row a case:
//   case=<name> chars=<count> ms=<wall ms> rss_mb=<peak resident memory so far>
// and, for the rows of memory held, resident_mb=<resident memory once the window has settled>.
// --no-big leaves out the texts of 100 MB and more; --memory gives the memory rows alone: a
// fresh window with a small text, and the same window once a 400 MB text run on at depth 8 has
// been replaced by that text.
// Runs on whatever platform Qt is given (offscreen, or xcb on a display such as Xvfb).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "bench/bench_texts.h"
#include "ui/dialog/load_file.h"
#include "ui/main_window/main_window.h"

namespace {

// Milliseconds since `clock` started, as the rows print them.
double Ms(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

using ciarlotto_ui::Main;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What the process holds in memory now, in MB.
double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void Row(const char* name, long long chars, double ms) {
    std::printf("case=%s chars=%lld ms=%.1f rss_mb=%.0f\n", name, chars, ms, PeakMegabytes());
    std::fflush(stdout);
}

// A row that gives the memory held now as well, after the window has had time to settle.
void ResidentRow(const char* name, long long chars) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("case=%s chars=%lld ms=0 rss_mb=%.0f resident_mb=%.0f\n", name, chars,
                PeakMegabytes(), ResidentMegabytes());
    std::fflush(stdout);
}

// Opens the dialog at the window's folder and selects `file` in its file list.
ciarlotto_ui::LoadFile* OpenDialogAt(Main& window, const QString& file) {
    QTest::mouseClick(window.Load, Qt::LeftButton);
    ciarlotto_ui::LoadFile* dialog = window.Dialog();
    while (dialog->Listing()) QApplication::processEvents();
    QAbstractItemModel* files = dialog->FileList->model();
    const auto items = files->match(files->index(0, 0), Qt::DisplayRole, file, 1, Qt::MatchExactly);
    if (items.isEmpty()) {
        std::fprintf(stderr, "gui_bench: %s not listed\n", qPrintable(file));
        std::exit(1);
    }
    dialog->FileList->setCurrentIndex(items.front());
    return dialog;
}

// Loads `file` (in the dialog's folder) through the dialog; gives the ms until Start is enabled.
double LoadThroughDialog(Main& window, const QString& file) {
    ciarlotto_ui::LoadFile* dialog = OpenDialogAt(window, file);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
    // The file is read on a thread of its own; the dialog closes once the window holds it.
    while (window.Dialog() != nullptr) {
        if (!dialog->Loading()) std::exit(1);
        QApplication::processEvents();
    }
    const double ms = Ms(clock);
    if (!window.Start->isEnabled()) std::exit(1);
    return ms;
}

double TimedRun(Main& window, const QString& depth, const QString& count, bool lettersOnly) {
    window.Livello->setEditText(depth);
    window.OutCar->setText(count);
    window.Check[1]->setChecked(lettersOnly);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window.Start, Qt::LeftButton);
    return Ms(clock);
}

void Write(const QString& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// How long events wait while the dialog works: the longest single pass of event processing
// (an event that arrives just as it starts waits that long), from `act` (itself one event)
// until `done` and a few frames beyond it, and the whole time until `done`.
struct EventWaits {
    double longestMs = 0;
    double totalMs = 0;
};

template <typename Act, typename Done>
EventWaits MeasureEventWaits(Act act, Done done) {
    QElapsedTimer total, pass;
    total.start();
    pass.start();
    act();
    EventWaits waits{Ms(pass), 0};
    const auto processOnce = [&] {
        pass.start();
        QApplication::processEvents();
        waits.longestMs = std::max(waits.longestMs, Ms(pass));
    };
    while (!done()) processOnce();
    waits.totalMs = Ms(total);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 50) processOnce();
    return waits;
}

// Entering a folder of 100,000 subfolders, then one of 100,000 "*.txt" files (which drops the
// first listing); each row gives the ms until the folder is listed whole, and the longest wait.
void DialogFolderRows(Main& window) {
    QTemporaryDir many;
    const QByteArray root = QFile::encodeName(many.path());
    constexpr int kEntries = 100000;
    ::mkdir((root + "/folders").constData(), 0755);
    ::mkdir((root + "/files").constData(), 0755);
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray number = QByteArray::number(i);
        ::mkdir((root + "/folders/folder" + number).constData(), 0755);
        ::close(
            ::open((root + "/files/file" + number + ".txt").constData(), O_CREAT | O_WRONLY, 0644));
    }
    QTest::mouseClick(window.Load, Qt::LeftButton);
    ciarlotto_ui::LoadFile* dialog = window.Dialog();
    while (dialog->Listing()) QApplication::processEvents();
    for (const char* kind : {"folders", "files"}) {
        const EventWaits waits =
            MeasureEventWaits([&] { dialog->ChangeDirectory(root + "/" + kind); },
                              [&] { return !dialog->Listing(); });
        const QAbstractItemModel* list =
            (kind == std::string("folders") ? dialog->Directory : dialog->FileList)->model();
        const std::string name = std::string("dialog-enter-100k-") + kind;
        Row(name.c_str(), list->rowCount(), waits.totalMs);
        Row((name + "-longest-event-wait").c_str(), 0, waits.longestMs);
    }
    QTest::mouseClick(dialog->Tasto[1], Qt::LeftButton);
}

// A 400 MB text loaded and run on at depth 8, then replaced by a small one: what the window
// holds once it has let go of the large text and its model, beside a fresh window's figure.
void ReplacedTextRows(Main& window, const QString& folder) {
    Write(folder + "/large400.txt", bench_support::MakeLargeText(400'000'000));
    LoadThroughDialog(window, "large400.txt");
    Row("replaced-400MB-run", 500, TimedRun(window, "8", "500", false));
    QFile::remove(folder + "/large400.txt");
    QSignalSpy released(&window, &Main::ReplacedReleased);
    LoadThroughDialog(window, "tinyshakespeare.txt");
    if (released.count() == 0 && !released.wait(60000)) std::exit(1);
    TimedRun(window, "4", "500", false);
    ResidentRow("replaced-400MB-by-small-text", window.InTesto.NLettere);
}

// Loading a 1.2 GB file through the dialog: the ms until Start is enabled, and the longest wait.
void DialogHugeLoadRows(Main& window, const QString& folder) {
    Write(folder + "/huge.txt", bench_support::MakeLargeText(1'200'000'000));
    ciarlotto_ui::LoadFile* dialog = OpenDialogAt(window, "huge.txt");
    const EventWaits waits =
        MeasureEventWaits([&] { QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton); },
                          [&] { return window.Dialog() == nullptr; });
    if (!window.Start->isEnabled()) std::exit(1);
    Row("dialog-load-1200MB-until-start", window.InTesto.NLettere, waits.totalMs);
    Row("dialog-load-1200MB-longest-event-wait", 0, waits.longestMs);
    QFile::remove(folder + "/huge.txt");
}

// Select all and copy in the loaded text: the time until the copy returns, then the time a paste
// takes to read the text back from the clipboard. Peak memory after each.
void BigCopy(Main& window) {
    QElapsedTimer clock;
    clock.start();
    window.Origine->SelectAll();
    window.Origine->CopySelection();
    Row("big-copy", static_cast<long long>(window.Origine->Bytes().size()), Ms(clock));
    clock.start();
    const qsizetype pasted = QApplication::clipboard()->text().size();
    Row("big-copy-paste", pasted, Ms(clock));
}

// The first Start on huge texts, with the model to build: the longest wait of an event during
// the run, and how soon a Stop or End clicked during the build takes effect (until the run has
// returned). Rows as above; the texts are written beside the others.
void FirstStartsOnHugeTexts(Main& window, QTemporaryDir& folder) {
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, Ms(sinceTick));
        sinceTick.start();
    });
    // A Start whose longest wait for an event is reported; `click`, when given, is clicked
    // `afterMs` into the run, and the time from it to the run's return is given back.
    const auto start = [&](const char* name, const QString& depth, const QString& count,
                           QPushButton* click, int afterMs) {
        QElapsedTimer clicked;
        double toReturn = 0;
        if (click) {
            QTimer::singleShot(afterMs, [&] {
                clicked.start();
                QTest::mouseClick(click, Qt::LeftButton);
            });
        }
        const auto finished = QObject::connect(&window, &Main::RunFinished, [&] {
            if (clicked.isValid()) toReturn = Ms(clicked);
        });
        // The loaded text laid out first, so that what is timed is the run.
        while (!window.Origine->LayoutComplete()) QApplication::processEvents();
        longestGap = 0;
        sinceTick.start();
        tick.start();
        const double ms = TimedRun(window, depth, count, false);
        tick.stop();
        QObject::disconnect(finished);
        Row(name, window.OutCarDone->text().toLongLong(), ms);
        Row((std::string(name) + "-longest-event-gap").c_str(), 0, longestGap);
        return toReturn;
    };
    Write(folder.filePath("huge500.txt"), bench_support::MakeLargeText(500'000'000));
    Row("huge500-load", 0, LoadThroughDialog(window, "huge500.txt"));
    start("huge500-first-start", "4", "500", nullptr, 0);
    Row("huge500-stop-during-build", 0, start("huge500-stopped", "3", "500", window.Arresto, 300));
    start("huge500-first-start-depth6", "6", "500", nullptr, 0);
    Row("huge500-stop-during-index-build", 0,
        start("huge500-stopped-depth7", "7", "500", window.Arresto, 300));
    QFile::remove(folder.filePath("huge500.txt"));

    Write(folder.filePath("huge1200.txt"), bench_support::MakeLargeText(1'200'000'000));
    Row("huge1200-load", 0, LoadThroughDialog(window, "huge1200.txt"));
    start("huge1200-first-start", "4", "500", nullptr, 0);
    Row("huge1200-end-during-build", 0, start("huge1200-ended", "3", "500", window.End, 300));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");  // as the program
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Write(folder.filePath("tinyshakespeare.txt"), bench_support::ReadCorpus("tinyshakespeare.txt"));

    Main window(folder.path());
    window.FixedRandomSeed = 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    LoadThroughDialog(window, "tinyshakespeare.txt");
    TimedRun(window, "4", "500", false);  // warms the index of this text and depth
    ResidentRow("fresh-window-small-text", window.InTesto.NLettere);
    const QString mode = argc > 1 ? QString(argv[1]) : QString();
    if (mode == "--memory") {
        ReplacedTextRows(window, folder.path());
        return 0;
    }
    Row("default", 500, TimedRun(window, "4", "500", false));
    Row("long-line", 100000, TimedRun(window, "4", "100000", true));
    Row("million", 1000000, TimedRun(window, "6", "1000000", false));
    // Its floor: the million rounds of event processing a run must do, one a step, with nothing
    // drawn or shown.
    QElapsedTimer rounds;
    rounds.start();
    for (int i = 0; i < 1000000; ++i) window.ProcessEvents();
    Row("million-event-rounds-floor", 0, Ms(rounds));

    // Stop: the time from the click until the run has returned.
    QElapsedTimer stopClock;
    double stopMs = 0;
    QTimer::singleShot(300, [&] {
        stopClock.start();
        QTest::mouseClick(window.Arresto, Qt::LeftButton);
    });
    QObject::connect(&window, &Main::RunFinished, [&] {
        if (stopClock.isValid() && stopMs == 0) stopMs = Ms(stopClock);
    });
    TimedRun(window, "4", "2000000000", false);
    Row("stop", window.OutCarDone->text().toLongLong(), stopMs);

    DialogFolderRows(window);

    if (mode == "--no-big") return 0;
    ReplacedTextRows(window, folder.path());
    Write(folder.filePath("large.txt"), bench_support::MakeLargeText(100'000'000));
    const double loadMs = LoadThroughDialog(window, "large.txt");
    Row("big-load", window.InTesto.NLettere, loadMs);
    // The view lays the text out in slices between events; the longest wait for an event is
    // how unresponsive the window gets meanwhile.
    QElapsedTimer wrap, gap;
    wrap.start();
    double longestGap = 0;
    while (!window.Origine->LayoutComplete()) {
        gap.start();
        QApplication::processEvents();
        longestGap = std::max(longestGap, Ms(gap));
    }
    Row("big-wrap", static_cast<long long>(window.Origine->LineCount()), Ms(wrap));
    Row("big-wrap-longest-event-gap", 0, longestGap);
    QElapsedTimer jump;
    jump.start();
    QScrollBar* bar = window.Origine->verticalScrollBar();
    bar->setValue(bar->maximum());
    window.Origine->viewport()->repaint();
    Row("big-jump-to-end", 0, Ms(jump));
    Row("big-default-run", 500, TimedRun(window, "4", "500", false));
    Row("big-second-run", 500, TimedRun(window, "4", "500", false));
    BigCopy(window);
    DialogHugeLoadRows(window, folder.path());
    FirstStartsOnHugeTexts(window, folder);
    return 0;
}
