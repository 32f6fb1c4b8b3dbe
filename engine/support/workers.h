#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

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

/// Calls work(worker) for worker = 0 .. workers - 1, each on a thread of its own (the first on
/// the calling thread), and returns when all have returned; the first exception thrown by any is
/// rethrown here. One thread start for each worker but the first.
template <typename Work>
void RunWorkers(int workers, Work work) {
    if (workers <= 1) return work(0);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
    const auto guarded = [&](int worker) {
        try {
            work(worker);
        } catch (...) {
            errors[static_cast<std::size_t>(worker)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<std::size_t>(workers - 1));
        int started = 1;
        try {
            for (; started < workers; ++started) threads.emplace_back(guarded, started);
        } catch (const std::system_error&) {
            // No thread to be had: the calling thread does the rest of the work itself.
        }
        guarded(0);
        for (int worker = started; worker < workers; ++worker) guarded(worker);
    }
    for (const auto& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace ciarlotto
