#pragma once

// A host without a window: the boxes' texts are given, the output box is a byte buffer, and
// events are nothing to process. For the headless program, benchmarks and fuzzing.

#include <string>

#include "engine/ciarlotto.h"

namespace ciarlotto {

class BufferHost : public RunHost {
  public:
    PreparationOptions Options;
    std::string DepthText = "4";
    std::string CountText = "500";
    std::string Shown;    // what the output box would show
    std::string Refusal;  // the reason of a refused run

    PreparationOptions ReadOptions() override { return Options; }
    std::string ReadDepthText() override { return DepthText; }
    std::string ReadCountText() override { return CountText; }
    void ShowWorkingLength(std::int64_t) override {}
    void ClearOutput() override { Shown.clear(); }
    void AppendOutput(unsigned char ch) override { Shown.push_back(static_cast<char>(ch)); }
    void ShowProgress(std::int64_t) override {}
    void SetLoadEnabled(bool) override {}
    void SetStartEnabled(bool) override {}
    void SetStopEnabled(bool) override {}
    void ProcessEvents() override {}
    void ShowBusy(bool) override {}
    void WorkWhileProcessingEvents(const LongWork& work) override {
        const CancelFlag never{false};
        WorkShare share;
        work(never, share);
    }
    bool StopRequested() override { return stop_; }
    void SetStopRequested(bool on) override { stop_ = on; }
    void ReportRefusal(const std::string& message) override { Refusal = message; }

  private:
    bool stop_ = false;
};

}  // namespace ciarlotto
