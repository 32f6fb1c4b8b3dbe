// event-gaps FILE [DEPTH...]: how long a run on FILE keeps the window waiting, without a window.
// For each depth (4 if none is given), one first run of 500 characters with its model to build,
// and one in which Stop is pressed 300 ms in; rows of
//   case=<name> depth=<d> ms=<run's wall time> longest_wait_ms=<longest time between two rounds
//   of events> stop_to_return_ms=<from the round that saw Stop to the run's return>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/file_argument.h"
#include "engine/ciarlotto.h"
#include "engine/run/buffer_host.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The output kept as a window keeps it, events timed, and Stop pressed `stopAfterMs` in.
class TimingHost : public ciarlotto::BufferHost {
  public:
    explicit TimingHost(double stopAfterMs) : stopAfterMs_(stopAfterMs) {}

    void ProcessEvents() override {
        const auto now = Clock::now();
        longest_ = std::max(longest_, Ms(now - last_));
        last_ = now;
        if (stopAfterMs_ >= 0 && !stopped_ && Ms(now - start_) >= stopAfterMs_) {
            stopped_ = true;
            stopSeen_ = now;
            SetStopRequested(true);
        }
    }

    void Started() { start_ = last_ = Clock::now(); }
    // The wait since the last round counts too: the run's end is a round of its own.
    void Returned() { ProcessEvents(); }
    double Longest() const { return longest_; }
    double StopToReturn() const { return stopped_ ? Ms(last_ - stopSeen_) : 0; }

  private:
    double stopAfterMs_;
    bool stopped_ = false;
    Clock::time_point start_, last_, stopSeen_;
    double longest_ = 0;
};

void Measure(const ciarlotto::LoadedText& loaded, int depth, const char* name, double stopAfter) {
    TimingHost host(stopAfter);
    host.DepthText = std::to_string(depth);
    host.Started();
    const auto start = Clock::now();
    ciarlotto::RunGeneration(loaded, host, {nullptr, 5});
    const double ms = Ms(Clock::now() - start);
    host.Returned();
    std::printf("case=%s depth=%d ms=%.1f longest_wait_ms=%.1f stop_to_return_ms=%.1f\n", name,
                depth, ms, host.Longest(), host.StopToReturn());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: event-gaps FILE [DEPTH...]\n");
        return 2;
    }
    const ciarlotto::LoadedText loaded = bench_support::ReadFileArgument("event-gaps", argv[1]);
    const auto& text = loaded;
    for (int i = 2; i < std::max(argc, 3); ++i) {
        const int depth = i < argc ? std::atoi(argv[i]) : 4;
        Measure(text, depth, "first-run", -1);
        Measure(text, depth, "stopped-300ms-in", 300);
    }
    return 0;
}
