// event-gaps FILE [DEPTH...]: how long a run on FILE keeps the window waiting, in the window
// itself (offscreen unless a platform is given). For each depth (4 if none is given), one first
// run of 500 characters with its model to build, and one in which Stop is clicked 300 ms in;
// rows of
//   case=<name> depth=<d> ms=<run's wall time> longest_wait_ms=<longest time between two turns
//   of the window's event loop> stop_to_return_ms=<from the Stop click to the run's end>
// A run the window refuses (a text with no seed at that depth) is closed as its message box
// opens, and its row says so: case=<name> depth=<d> refused="<the message>".
// A turn is seen as a 1 ms timer firing, so waits shorter than 1 ms read as about 1 ms.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/file_argument.h"
#include "ui/main_window/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Measure(const ciarlotto::LoadedText& loaded, int depth, const char* name, int stopAfterMs) {
    ciarlotto_ui::Main window;
    window.FixedRandomSeed = 5;
    window.TakeLoadedText(loaded);
    window.Livello->setCurrentText(QString::number(depth));
    window.show();

    Clock::time_point last;
    double longest = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, Ms(now - last));
        last = now;
    });
    Clock::time_point stopClicked;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        stopClicked = Clock::now();
        window.Arresto->click();
    });
    // A refusal's message box waits for an answer nobody would give: it is answered at once.
    QString refused;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refused = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    answer.start();
    Clock::time_point start, end;
    QObject::connect(&window, &ciarlotto_ui::Main::RunFinished, [&] {
        end = Clock::now();
        stop.stop();
        turns.stop();
    });
    QTimer::singleShot(0, [&] {
        start = last = Clock::now();
        turns.start();
        if (stopAfterMs >= 0) stop.start(stopAfterMs);
        window.Start->click();
        QApplication::quit();
    });
    QApplication::exec();
    answer.stop();
    if (!refused.isEmpty()) {
        std::printf("case=%s depth=%d refused=\"%s\"\n", name, depth, qPrintable(refused));
        std::fflush(stdout);
        return;
    }
    longest = std::max(longest, Ms(end - last));
    const bool stopped = stopClicked != Clock::time_point{};
    std::printf("case=%s depth=%d ms=%.1f longest_wait_ms=%.1f stop_to_return_ms=%.1f\n", name,
                depth, Ms(end - start), longest, stopped ? Ms(end - stopClicked) : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: event-gaps FILE [DEPTH...]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ciarlotto::LoadedText loaded = bench_support::ReadFileArgument("event-gaps", argv[1]);
    for (int i = 2; i < std::max(argc, 3); ++i) {
        const int depth = i < argc ? std::atoi(argv[i]) : 4;
        Measure(loaded, depth, "first-run", -1);
        Measure(loaded, depth, "stopped-300ms-in", 300);
    }
    return 0;
}
