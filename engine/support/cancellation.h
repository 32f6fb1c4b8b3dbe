#pragma once

#include <atomic>
#include <exception>

namespace ciarlotto {

/// Set by the thread that waits for long work, to ask the work to give up. The work checks it
/// often enough that giving up takes a small part of a frame. The one way work is cancelled,
/// in the engine and in the window alike.
using CancelFlag = std::atomic<bool>;

/// What long work throws when it gives up on a request; whatever it built is dropped.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

/// Whether `flag` is given and set: for work that gives up by returning. One relaxed load.
inline bool IsCancelled(const CancelFlag* flag) {
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

/// Throws Cancelled when `flag` is given and set. One relaxed load.
inline void ThrowIfCancelled(const CancelFlag* flag) {
    if (IsCancelled(flag)) throw Cancelled();
}

}  // namespace ciarlotto
