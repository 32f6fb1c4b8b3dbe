// Times the real main window: loads through the dialog, sets the controls, clicks Start and
// waits for the run to return. One row a case:
//   case=<name> chars=<count> ms=<wall ms> rss_mb=<peak resident memory so far>
// Runs on whatever platform Qt is given (offscreen, or xcb on a display such as Xvfb).

#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "bench/bench_texts.h"
#include "ui/load_file.h"
#include "ui/main_window.h"

namespace {

using ciarlotto_ui::Main;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Row(const char* name, long long chars, double ms) {
    std::printf("case=%s chars=%lld ms=%.1f rss_mb=%.0f\n", name, chars, ms, PeakMegabytes());
    std::fflush(stdout);
}

// Loads `file` (in the dialog's folder) through the dialog; gives the ms until Start is enabled.
double LoadThroughDialog(Main& window, const QString& file) {
    QTest::mouseClick(window.Load, Qt::LeftButton);
    ciarlotto_ui::LoadFile* dialog = window.Dialog();
    const auto items = dialog->FileList->findItems(file, Qt::MatchExactly);
    if (items.isEmpty()) {
        std::fprintf(stderr, "gui_bench: %s not listed\n", qPrintable(file));
        std::exit(1);
    }
    dialog->FileList->setCurrentItem(items.front());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(dialog->Tasto[0], Qt::LeftButton);
    const double ms = clock.nsecsElapsed() / 1e6;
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
    return clock.nsecsElapsed() / 1e6;
}

void Write(const QString& path, const std::string& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Select all and copy in the loaded text: the time until the copy returns, then the time a paste
// takes to read the text back from the clipboard. Peak memory after each.
void BigCopy(Main& window) {
    QElapsedTimer clock;
    clock.start();
    window.Origine->SelectAll();
    window.Origine->CopySelection();
    Row("big-copy", static_cast<long long>(window.Origine->Bytes().size()),
        clock.nsecsElapsed() / 1e6);
    clock.start();
    const qsizetype pasted = QApplication::clipboard()->text().size();
    Row("big-copy-paste", pasted, clock.nsecsElapsed() / 1e6);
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
    Row("default", 500, TimedRun(window, "4", "500", false));
    Row("long-line", 100000, TimedRun(window, "4", "100000", true));
    Row("million", 1000000, TimedRun(window, "6", "1000000", false));

    // Stop: the time from the click until the run has returned.
    QElapsedTimer stopClock;
    double stopMs = 0;
    QTimer::singleShot(300, [&] {
        stopClock.start();
        QTest::mouseClick(window.Arresto, Qt::LeftButton);
    });
    QObject::connect(&window, &Main::RunFinished, [&] {
        if (stopClock.isValid() && stopMs == 0) stopMs = stopClock.nsecsElapsed() / 1e6;
    });
    TimedRun(window, "4", "2000000000", false);
    Row("stop", window.OutCarDone->text().toLongLong(), stopMs);

    if (argc > 1 && QString(argv[1]) == "--no-big") return 0;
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
        longestGap = std::max(longestGap, gap.nsecsElapsed() / 1e6);
    }
    Row("big-wrap", static_cast<long long>(window.Origine->LineCount()), wrap.nsecsElapsed() / 1e6);
    Row("big-wrap-longest-event-gap", 0, longestGap);
    QElapsedTimer jump;
    jump.start();
    QScrollBar* bar = window.Origine->verticalScrollBar();
    bar->setValue(bar->maximum());
    window.Origine->viewport()->repaint();
    Row("big-jump-to-end", 0, jump.nsecsElapsed() / 1e6);
    Row("big-default-run", 500, TimedRun(window, "4", "500", false));
    Row("big-second-run", 500, TimedRun(window, "4", "500", false));
    BigCopy(window);
    return 0;
}
