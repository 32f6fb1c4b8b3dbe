#pragma once

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace ciarlotto {

/// The cores this process may run on: its affinity mask, which `taskset`, containers and CI
/// limits narrow, where std::thread::hardware_concurrency counts every core of the machine.
/// At least 1. One system call.
inline int AvailableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? static_cast<int>(all) : 1;
}

}  // namespace ciarlotto
