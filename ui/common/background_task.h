#pragma once

// Long work off the window's thread: a function run on a worker of the window's pool, its end
// (and, where it reports them, its steps) handed back on the window's thread by queued signals.
// The pool's threads are few and live as long as the program, so the allocator keeps one arena
// for each of them, not one for each piece of work.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "engine/support/cancellation.h"

namespace ciarlotto_ui {

class BackgroundTask : public QObject {
    Q_OBJECT

  public:
    using Work = std::function<void(const ciarlotto::CancelFlag& cancel)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    /// Stop: whatever the work holds is let go of before this returns.
    ~BackgroundTask() override;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    /// Queues work(cancel) on the pool; Finished follows once it has returned. Once a task.
    void Start(Work work);
    /// Asks the work to give up (sets its flag) and returns at once; Finished still follows.
    void Cancel();
    /// Cancel, then waits until the work has returned; neither signal follows. Blocks for as
    /// long as the work takes to notice its flag (work still queued begins, and sees it set).
    void Stop();
    /// Whether the work has returned. O(1).
    bool Done() const;
    /// Once Finished: what the work threw (Cancelled included), or null.
    std::exception_ptr Error() const { return error_; }

    /// From the work, on its worker: Progressed follows on the window's thread, once for all
    /// the calls made before the window takes it. One atomic exchange, one posted event at most.
    void ReportProgress();

  signals:
    /// On the window's thread, when the work has reported progress since the last one.
    void Progressed();
    /// On the window's thread, once the work has returned.
    void Finished();

  protected:
    bool event(QEvent* event) override;

  private:
    void RunOnWorker();

    Work work_;
    ciarlotto::CancelFlag cancel_{false};
    std::atomic<bool> progressPosted_{false};
    std::exception_ptr error_;
    mutable std::mutex lock_;
    std::condition_variable returned_;
    bool started_ = false;
    bool running_ = false;  // under `lock_`: queued or running, not yet returned
};

/// A task whose work gives back a value, taken once Finished.
template <typename Result>
class TaskOf : public BackgroundTask {
  public:
    /// Starts `work` at once.
    explicit TaskOf(std::function<Result(const ciarlotto::CancelFlag&)> work,
                    QObject* parent = nullptr)
        : BackgroundTask(parent) {
        Start([this, work = std::move(work)](const ciarlotto::CancelFlag& cancel) {
            result_.emplace(work(cancel));
        });
    }
    // The work writes into this object: it must have returned before the result goes.
    ~TaskOf() override { Stop(); }

    /// Once Finished: the value, or what the work threw, thrown here.
    Result Take() {
        if (Error()) std::rethrow_exception(Error());
        return std::move(*result_);
    }

  private:
    std::optional<Result> result_;
};

}  // namespace ciarlotto_ui
