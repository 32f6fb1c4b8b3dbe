#pragma once

// A RunHost that keeps what a window would show and a log of every call, in order.

#include <functional>
#include <string>
#include <vector>

#include "engine/ciarlotto.h"

namespace testing_support {

class RecordingHost : public ciarlotto::RunHost {
  public:
    ciarlotto::PreparationOptions options;
    std::string depthText = "4";
    std::string countText = "500";

    std::string shown;
    std::int64_t workingLength = -1;
    std::int64_t progress = -1;
    std::vector<std::int64_t> progressShown;
    bool loadEnabled = true, startEnabled = true, stopEnabled = false, stopRequested = false;
    bool busy = false;
    std::vector<std::string> refusals;
    std::vector<std::string> calls;  // every call but the per-character ones
    int eventRounds = 0;
    std::function<void(RecordingHost&)> onEvents;  // runs inside ProcessEvents

    ciarlotto::PreparationOptions ReadOptions() override { return Log("options"), options; }
    std::string ReadDepthText() override { return Log("depth"), depthText; }
    std::string ReadCountText() override { return Log("count"), countText; }
    void ShowWorkingLength(std::int64_t n) override { Log("length"), workingLength = n; }
    void ClearOutput() override { Log("clear"), shown.clear(); }
    void AppendOutput(unsigned char ch) override { shown.push_back(static_cast<char>(ch)); }
    void ShowProgress(std::int64_t n) override { progress = n, progressShown.push_back(n); }
    void SetLoadEnabled(bool on) override { Log(on ? "load on" : "load off"), loadEnabled = on; }
    void SetStartEnabled(bool on) override {
        Log(on ? "start on" : "start off"), startEnabled = on;
    }
    void SetStopEnabled(bool on) override { Log(on ? "stop on" : "stop off"), stopEnabled = on; }
    void ProcessEvents() override {
        ++eventRounds;
        if (onEvents) onEvents(*this);
    }
    void ShowBusy(bool on) override { Log(on ? "busy on" : "busy off"), busy = on; }
    // One round of events (where a test presses Stop) before the work, done here, and given up
    // at once when Stop was pressed in it.
    void WorkWhileProcessingEvents(const ciarlotto::LongWork& work) override {
        ProcessEvents();
        const ciarlotto::CancelFlag cancel{stopRequested};
        ciarlotto::WorkShare share;
        work(cancel, share);
    }
    bool StopRequested() override { return stopRequested; }
    void SetStopRequested(bool on) override {
        Log(on ? "stop flag on" : "stop flag off"), stopRequested = on;
    }
    void ReportRefusal(const std::string& message) override {
        Log("refusal"), refusals.push_back(message);
    }

  private:
    void Log(const char* what) { calls.emplace_back(what); }
};

}  // namespace testing_support
