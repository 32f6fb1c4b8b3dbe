#include "ui/common/background_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/word_text.h"
#include "tests/sanitizer_support.h"
#include "ui/main_window/main_window.h"

namespace {

using ciarlotto::CancelFlag;
using ciarlotto_ui::BackgroundTask;
using ciarlotto_ui::TaskOf;

std::ptrdiff_t ThreadCount() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
}

TEST(BackgroundTaskTest, HandsItsResultBackOnTheWindowsThread) {
    std::thread::id workedOn;
    TaskOf<int> task([&workedOn](const CancelFlag&) {
        workedOn = std::this_thread::get_id();
        return 42;
    });
    std::thread::id finishedOn;
    QObject::connect(&task, &BackgroundTask::Finished,
                     [&finishedOn] { finishedOn = std::this_thread::get_id(); });
    QSignalSpy finished(&task, &BackgroundTask::Finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(task.Done());
    EXPECT_NE(workedOn, std::this_thread::get_id());
    EXPECT_EQ(finishedOn, std::this_thread::get_id());
    EXPECT_EQ(task.Take(), 42);
    EXPECT_FALSE(finished.wait(50));  // once
}

TEST(BackgroundTaskTest, ThrowsWhatTheWorkThrewWhereTheResultIsTaken) {
    TaskOf<int> task([](const CancelFlag&) -> int { throw std::runtime_error("no disk"); });
    QSignalSpy finished(&task, &BackgroundTask::Finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_THROW(task.Take(), std::runtime_error);
}

// However many reports the work makes before the window looks, the window hears of them once,
// and of any made after it has looked.
TEST(BackgroundTaskTest, ProgressReportsMeetAsOne) {
    std::atomic<int> phase{0};
    BackgroundTask task;
    QSignalSpy progressed(&task, &BackgroundTask::Progressed);
    QSignalSpy finished(&task, &BackgroundTask::Finished);
    task.Start([&](const CancelFlag& cancel) {
        for (int i = 0; i < 1000; ++i) task.ReportProgress();
        phase = 1;
        while (phase.load() != 2 && !cancel.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        task.ReportProgress();
    });
    // No events are processed until the work has made all its first reports.
    while (phase.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return progressed.count() == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(progressed.count(), 1);
    phase = 2;
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return progressed.count() == 2; }));
}

// A task dropped while its work runs asks it to give up and waits for it: nothing the work
// touches is gone before it returns, and no signal comes after.
TEST(BackgroundTaskTest, DroppingATaskCancelsItsWorkAndWaitsForIt) {
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> began{false};
    auto task = std::make_unique<BackgroundTask>();
    int finished = 0;
    QObject::connect(task.get(), &BackgroundTask::Finished, [&finished] { ++finished; });
    task->Start([&](const CancelFlag& cancel) {
        began = true;
        while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returned = true;
    });
    while (!began.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    task.reset();
    EXPECT_TRUE(sawCancel && returned);
    QTest::qWait(20);
    EXPECT_EQ(finished, 0);
}

// Pieces of work, one after another or many at once, run on the same few threads, made once.
TEST(BackgroundTaskTest, WorkRunsOnAFixedPool) {
    if (testing_support::kThreadSanitizer) GTEST_SKIP() << "the sanitizer runs threads of its own";
    const auto atOnce = [](int tasks) {
        std::vector<std::unique_ptr<TaskOf<int>>> running;
        for (int i = 0; i < tasks; ++i) {
            running.push_back(std::make_unique<TaskOf<int>>([](const CancelFlag&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return 1;
            }));
        }
        for (const auto& task : running) {
            QSignalSpy finished(task.get(), &BackgroundTask::Finished);
            if (!task->Done()) finished.wait(5000);
        }
    };
    atOnce(16);
    const std::ptrdiff_t threads = ThreadCount();
    for (int i = 0; i < 50; ++i) atOnce(1);
    atOnce(16);
    EXPECT_EQ(ThreadCount(), threads);
}

// The model of a long text is built while the window answers; Stop during the build ends the
// run with the seed alone, and the window can run again. The build is held until the Stop has
// arrived, so that it is the build the Stop meets, however fast the machine.
TEST(BackgroundTaskTest, StopDuringTheWindowsBuildEndsTheRunAtOnce) {
    ciarlotto_ui::Main window;
    window.FixedRandomSeed = 3;
    window.TakeLoadedText(ciarlotto::MakeLoadedText(testing_support::WordText(6'000'000)));
    window.Livello->setCurrentText("9");
    window.show();
    std::atomic<bool> held{false}, cancelled{false};
    window.BeforeLongWork = [&](const CancelFlag& cancel) {
        held = true;
        while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancelled = true;
    };
    // Stop, as the user clicks it, once the build is under way: the window answers meanwhile.
    QTimer stop;
    stop.setInterval(1);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (!held) return;
        stop.stop();
        window.Arresto->click();
    });
    stop.start();
    QTest::mouseClick(window.Start, Qt::LeftButton);
    EXPECT_TRUE(held && cancelled);
    EXPECT_FALSE(window.Running());
    EXPECT_EQ(window.Destinazione->Bytes().size(), 9u);  // the seed alone
    EXPECT_EQ(window.OutCarDone->text(), "9");
    EXPECT_TRUE(window.Start->isEnabled() && window.Load->isEnabled());
    EXPECT_FALSE(window.Arresto->isEnabled());

    // A second Start builds the model whole and runs to its count.
    window.BeforeLongWork = nullptr;
    window.OutCar->setText("200");
    QTest::mouseClick(window.Start, Qt::LeftButton);
    EXPECT_EQ(window.Destinazione->Bytes().size(), 200u);
    EXPECT_EQ(window.OutCarDone->text(), "200");
}

}  // namespace
