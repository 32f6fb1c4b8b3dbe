#pragma once

// Long work of a run (preparing a huge text, building its model) on a thread of its own, while
// the run goes on processing the window's events.

#include <functional>

#include "engine/ciarlotto.h"
#include "engine/support/cancellation.h"

namespace ciarlotto {

/// How long the run waits for the work between two rounds of events, at most.
inline constexpr int kEventRoundMs = 10;

/// How long work ended: done, or cut short by Stop (the work was asked to give up and waited
/// for; it may have finished anyway).
enum class WorkEnd { Done, Stopped };

/// Runs work(cancel) on a worker thread and meanwhile shows the busy pointer and, round after
/// round until the work returns, processes the host's events and checks StopRequested: on Stop
/// it sets `cancel` and waits for the work to return. Events are processed at least once. The
/// work's exceptions (but Cancelled) are thrown here; the thread is always joined before this
/// returns. One thread start; where no thread can be had, the work runs on the calling thread.
WorkEnd WorkWhileProcessingEvents(RunHost& host,
                                  const std::function<void(const CancelFlag& cancel)>& work);

}  // namespace ciarlotto
