#include "ui/common/background_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define CIARLOTTO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CIARLOTTO_TSAN 1
#endif
#endif
#if defined(CIARLOTTO_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace ciarlotto_ui {

namespace {

// Enough that the few tasks the window has at once (a folder read, a file load, a model build)
// never wait for each other.
constexpr std::size_t kPoolThreads = 4;

// A fixed set of threads, made as work first needs them and kept for the program's life: a new
// thread would start a new malloc arena, which keeps what was freed in it (a folder of 100,000
// names read on ten new threads held 108 MB). Standard locks, rather than Qt's pool, so that a
// thread sanitizer sees every hand-over. Joined as the program ends, after every task has gone
// (each task waits for its work).
class WorkerPool {
  public:
    ~WorkerPool() {
        {
            const std::lock_guard hold(lock_);
            ending_ = true;
        }
        queued_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void Run(std::function<void()> work) {
        std::unique_lock hold(lock_);
        queue_.push_back(std::move(work));
        if (queue_.size() > idle_ && threads_.size() < kPoolThreads) {
            try {
                threads_.emplace_back([this] { Serve(); });
                return;
            } catch (const std::system_error&) {
                if (threads_.empty()) {
                    // No thread to be had: the work is done here, as before there were threads.
                    work = std::move(queue_.back());
                    queue_.pop_back();
                    hold.unlock();
                    return work();
                }
            }
        }
        hold.unlock();
        queued_.notify_one();
    }

  private:
    void Serve() {
        std::unique_lock hold(lock_);
        for (;;) {
            ++idle_;
            queued_.wait(hold, [this] { return ending_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            hold.unlock();
            work();
            work = nullptr;
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool ending_ = false;
};

WorkerPool& Pool() {
    static WorkerPool pool;
    return pool;
}

// What a worker posts to its task: plain events.
const QEvent::Type kFinishedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kProgressEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt's event queue hands an event from the worker to the window's thread under locks that a
// thread sanitizer cannot see (Qt is not built with it): the hand-over is told to it here.
void Post(QObject* to, QEvent::Type type) {
    auto* event = new QEvent(type);
#if defined(CIARLOTTO_TSAN)
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(to, event);
}

void Received([[maybe_unused]] QEvent* event) {
#if defined(CIARLOTTO_TSAN)
    __tsan_acquire(event);
#endif
}

}  // namespace

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    Stop();
}

void BackgroundTask::Start(Work work) {
    work_ = std::move(work);
    {
        const std::lock_guard hold(lock_);
        started_ = running_ = true;
    }
    Pool().Run([this] { RunOnWorker(); });
}

void BackgroundTask::RunOnWorker() {
    try {
        work_(cancel_);
    } catch (...) {
        error_ = std::current_exception();
    }
    // Under the lock, so that Done holds once Finished arrives and Stop cannot let this go before
    // the post is made.
    const std::lock_guard hold(lock_);
    running_ = false;
    Post(this, kFinishedEvent);
    returned_.notify_all();
}

void BackgroundTask::Cancel() {
    cancel_.store(true, std::memory_order_relaxed);
}

void BackgroundTask::Stop() {
    Cancel();
    std::unique_lock hold(lock_);
    returned_.wait(hold, [this] { return !running_; });
    hold.unlock();
    QCoreApplication::removePostedEvents(this, kFinishedEvent);
    QCoreApplication::removePostedEvents(this, kProgressEvent);
}

bool BackgroundTask::Done() const {
    const std::lock_guard hold(lock_);
    return started_ && !running_;
}

void BackgroundTask::ReportProgress() {
    if (progressPosted_.exchange(true, std::memory_order_acq_rel)) return;
    Post(this, kProgressEvent);
}

bool BackgroundTask::event(QEvent* event) {
    Received(event);
    if (event->type() == kProgressEvent) {
        progressPosted_.store(false, std::memory_order_release);
        emit Progressed();
        return true;
    }
    if (event->type() == kFinishedEvent) {
        emit Finished();
        return true;
    }
    return QObject::event(event);
}

}  // namespace ciarlotto_ui
