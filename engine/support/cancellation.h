#pragma once

#include <atomic>
#include <exception>

namespace ciarlotto {

/// Set by the thread that waits for long work, to ask the work to give up. The work checks it
/// often enough that giving up takes a small part of a frame.
using CancelFlag = std::atomic<bool>;

/// What long work throws when it gives up on a request; whatever it built is dropped.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

/// Throws Cancelled when `flag` is given and set. One relaxed load.
inline void ThrowIfCancelled(const CancelFlag* flag) {
    if (flag != nullptr && flag->load(std::memory_order_relaxed)) throw Cancelled();
}

}  // namespace ciarlotto
