/*
 * Runs the work on a second thread while the calling thread alternates between host events and
 * short timed waits. The worker signals its end through done, under the mutex, and leaves a
 * failure in error. Each way out of the event loop goes through stopWork, so the join precedes
 * both rethrow and return.
 */
#include "engine/run/background_work.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace ciarlotto {

WorkEnd WorkWhileProcessingEvents(RunHost& host,
                                  const std::function<void(const CancelFlag& cancel)>& work) {
    CancelFlag cancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work(cancel);
            } catch (const Cancelled&) {
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        });
    } catch (const std::system_error&) {
        work(cancel);
        return WorkEnd::Done;
    }
    // The worker holds this function's locals by reference, so it must be joined before they go;
    // after a normal finish the flag has no effect.
    const auto stopWork = [&] {
        cancel.store(true, std::memory_order_relaxed);
        worker.join();
    };

    WorkEnd end = WorkEnd::Done;
    try {
        host.ShowBusy(true);
        for (;;) {
            host.ProcessEvents();
            if (host.StopRequested()) {
                end = WorkEnd::Stopped;
                break;
            }
            std::unique_lock lock(mutex);
            // Testing done catches a notification sent before this wait began.
            if (finished.wait_for(lock, std::chrono::milliseconds(kEventRoundMs),
                                  [&] { return done; })) {
                break;
            }
        }
    } catch (...) {
        stopWork();
        throw;
    }
    stopWork();
    host.ShowBusy(false);
    // Needs no lock, as the join orders the worker's write before this read.
    if (error) std::rethrow_exception(error);
    return end;
}

}  // namespace ciarlotto
