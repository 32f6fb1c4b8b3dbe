#pragma once

#include <cstddef>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace ciarlotto {

/// The machine's memory in bytes, or 0 where the system does not say. Two system calls.
inline std::size_t PhysicalMemory() {
#if defined(__linux__)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    }
#endif
    return 0;
}

}  // namespace ciarlotto
