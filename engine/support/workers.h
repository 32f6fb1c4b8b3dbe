#pragma once

// The engine's one pool of worker threads, which every parallel pass of a build shares: threads
// started once, at the first pass that asks for more than one, and kept for the process's life,
// so that a pass costs no thread start and no fresh malloc arena.

#include <algorithm>
#include <cstddef>
#include <functional>

#include "engine/support/available_cores.h"

namespace ciarlotto {

/// How many threads a pass over `items` items is worth: one for each 2^21 items (below that a
/// thread's start and its cold caches cost more than it saves), at most one a core the process
/// may run on and at most 8. O(1); one system call for a pass of more than one.
inline int WorkersFor(std::size_t items) {
    if ((items >> 21) <= 1) return 1;
    return static_cast<int>(std::clamp<std::size_t>(
        items >> 21, 1, std::min(static_cast<std::size_t>(AvailableCores()), std::size_t{8})));
}

/// Calls task(item) for items 0 .. items - 1 on up to `threads` threads at once: the calling
/// thread and threads of the pool, each taking the next item not yet taken, so that a thread the
/// system runs less of does less. Returns when every item taken has returned; the first
/// exception thrown is rethrown here, and once one is thrown no further item is begun. An item
/// may share out work of its own. With one thread, or items, the calling thread does it all.
void ShareOutTasks(int threads, std::size_t items, const std::function<void(std::size_t)>& task);

/// ShareOutTasks for any callable.
template <typename Work>
void ShareOut(int threads, std::size_t items, Work work) {
    if (threads <= 1 || items <= 1) {
        for (std::size_t item = 0; item < items; ++item) work(item);
        return;
    }
    ShareOutTasks(threads, items, [&](std::size_t item) { work(item); });
}

/// Calls work(worker) for worker = 0 .. workers - 1, as many at once as there are threads for
/// them, and returns when all have returned; the first exception thrown by any is rethrown here.
/// Each worker is one item of ShareOut.
template <typename Work>
void RunWorkers(int workers, Work work) {
    ShareOut(workers, static_cast<std::size_t>(std::max(workers, 0)),
             [&](std::size_t worker) { work(static_cast<int>(worker)); });
}

}  // namespace ciarlotto
