#pragma once

// Letting go of something large (the model and text a new load replaces) off the window's
// thread, and handing the memory it took back to the system.

#include <memory>

#include "ui/common/background_task.h"

namespace ciarlotto_ui {

/// Drops `held` on the window's pool, then hands back to the system what the allocator keeps of
/// it: the free ends of the arenas of the threads that built it, and the free blocks within
/// every arena. Some milliseconds for a model of hundreds of megabytes, none of them on the
/// window's thread. The task doing it is a child of `owner` until it has, and goes then; the
/// owner's end waits for it. Finished follows on the window's thread.
BackgroundTask* ReleaseOnPool(std::shared_ptr<void> held, QObject* owner);

}  // namespace ciarlotto_ui
