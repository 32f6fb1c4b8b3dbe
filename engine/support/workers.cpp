#include "engine/support/workers.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ciarlotto {

namespace {

// One ShareOutTasks call: its items, handed out one at a time to whoever asks first.
struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t items = 0;
    int mostThreads = 1;
    std::atomic<std::size_t> next{0};
    // Guarded by the pool's mutex.
    int helpers = 0;  // pool threads working on it now
    std::exception_ptr error;

    // The next item for a thread to do, or `items` when none is left.
    std::size_t Take() {
        const std::size_t item = next.fetch_add(1, std::memory_order_relaxed);
        return std::min(item, items);
    }
};

class Pool {
  public:
    static Pool& Shared() {
        // Never destroyed: its threads wait for work until the process ends, and a pass that
        // runs while the process exits must not find them joined.
        static Pool* const pool = new Pool(AvailableCores() - 1);
        return *pool;
    }

    void Run(Job& job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(&job);
        }
        wake_.notify_all();
        // The calling thread works too, and does on its own whatever no pool thread took, so that
        // a pass never waits for threads that are busy elsewhere (with its own caller's pass, say).
        // Once it runs out, every item is taken: what is left is for the helpers to end theirs.
        Work(job, /*helper=*/false);
        std::unique_lock lock(mutex_);
        std::erase(jobs_, &job);
        finished_.wait(lock, [&] { return job.helpers == 0; });
    }

  private:
    explicit Pool(int threads) {
        for (int t = 0; t < threads; ++t) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the callers do the rest themselves
            }
        }
    }

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            Job* job = nullptr;
            wake_.wait(lock, [&] { return (job = Joinable()) != nullptr; });
            ++job->helpers;
            lock.unlock();
            Work(*job, /*helper=*/true);
            lock.lock();
        }
    }

    // The first job with items left and room for one more thread. Under the mutex.
    Job* Joinable() {
        for (Job* job : jobs_) {
            if (job->next.load(std::memory_order_relaxed) < job->items &&
                job->helpers + 1 < job->mostThreads) {
                return job;
            }
        }
        return nullptr;
    }

    void Work(Job& job, bool helper) {
        std::exception_ptr error;
        for (std::size_t item = job.Take(); item < job.items; item = job.Take()) {
            try {
                (*job.task)(item);
            } catch (...) {
                error = std::current_exception();
                // No item is begun after a failure.
                job.next.store(job.items, std::memory_order_relaxed);
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (error && !job.error) job.error = error;
            if (helper) --job.helpers;
        }
        finished_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> jobs_;
    std::vector<std::jthread> threads_;
};

}  // namespace

void ShareOutTasks(int threads, std::size_t items, const std::function<void(std::size_t)>& task) {
    Job job;
    job.task = &task;
    job.items = items;
    job.mostThreads = threads;
    Pool::Shared().Run(job);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace ciarlotto
