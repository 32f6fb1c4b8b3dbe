#include "ui/common/heap_release.h"

#include <malloc.h>

#include <utility>

namespace ciarlotto_ui {

namespace {

// glibc keeps the free end of each thread's arena until it passes a threshold that it raises as
// large blocks come and go, to twice the largest it hands out from the system itself (64 MB at
// most), and malloc_trim leaves those ends alone: after a 400 MB text run on at depth 8 and
// replaced, some ten arenas of the threads that built its model held 110-150 MB that way. While
// such a model goes, a low threshold hands each end back as the last block before it is freed;
// after, the threshold is set to the highest the allocator would have raised it to itself.
constexpr int kTrimWhileReleasing = 128 * 1024;
constexpr int kTrimAfter = 64 * 1024 * 1024;

}  // namespace

BackgroundTask* ReleaseOnPool(std::shared_ptr<void> held, QObject* owner) {
    auto* task = new BackgroundTask(owner);
    QObject::connect(task, &BackgroundTask::Finished, task, &QObject::deleteLater);
    task->Start([held = std::move(held)](const ciarlotto::CancelFlag&) mutable {
        mallopt(M_TRIM_THRESHOLD, kTrimWhileReleasing);
        held.reset();
        malloc_trim(0);  // the free blocks inside the arenas, and the main arena's end
        mallopt(M_TRIM_THRESHOLD, kTrimAfter);
    });
    return task;
}

}  // namespace ciarlotto_ui
