// ciarlotto-gen: one generation run without a window, for scripts and benchmarks.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <variant>

#include "engine/ciarlotto.h"
#include "engine/text_file.h"

namespace {

constexpr const char* kUsage =
    "usage: ciarlotto-gen [--strip-brackets] [--letters-only] [--fold-case] [--depth TEXT]\n"
    "                     [--count TEXT] [--random-seed N] [--raw] [--stats] FILE\n";

// The window's boxes, played by the command line; the output box becomes a byte buffer.
class StreamHost final : public ciarlotto::RunHost {
  public:
    ciarlotto::PreparationOptions options;
    std::string depthText = "4";
    std::string countText = "500";
    std::string shown;
    std::string refusal;

    ciarlotto::PreparationOptions ReadOptions() override { return options; }
    std::string ReadDepthText() override { return depthText; }
    std::string ReadCountText() override { return countText; }
    void ShowWorkingLength(std::int64_t) override {}
    void ClearOutput() override { shown.clear(); }
    void AppendOutput(unsigned char ch) override { shown.push_back(static_cast<char>(ch)); }
    void ShowProgress(std::int64_t) override {}
    void SetLoadEnabled(bool) override {}
    void SetStartEnabled(bool) override {}
    void SetStopEnabled(bool) override {}
    void ProcessEvents() override {}
    bool StopRequested() override { return stop_; }
    void SetStopRequested(bool on) override { stop_ = on; }
    void ReportRefusal(const std::string& message) override { refusal = message; }

  private:
    bool stop_ = false;
};

int Fail(const std::string& message) {
    std::cerr << "ciarlotto-gen: " << message << '\n';
    return 2;
}

bool ParseSeed(const std::string& text, std::uint64_t& seed) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        seed = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    StreamHost host;
    ciarlotto::RunConfig config;
    bool raw = false;
    bool stats = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--strip-brackets") {
            host.options.StripBrackets = true;
        } else if (arg == "--letters-only") {
            host.options.LettersOnly = true;
        } else if (arg == "--fold-case") {
            host.options.FoldCase = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--depth" || arg == "--count" || arg == "--random-seed") {
            const char* text = value();
            if (!text) return Fail(arg + " needs a value\n" + kUsage);
            if (arg == "--depth") host.depthText = text;
            if (arg == "--count") host.countText = text;
            if (arg == "--random-seed") {
                std::uint64_t seed = 0;
                if (!ParseSeed(text, seed)) return Fail("--random-seed takes a whole number");
                config.RandomSeed = seed;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Fail("unknown option " + arg + "\n" + kUsage);
        } else if (file.empty()) {
            file = arg;
        } else {
            return Fail(std::string("only one FILE is read\n") + kUsage);
        }
    }
    if (file.empty()) return Fail(std::string("no FILE given\n") + kUsage);

    auto loaded = ciarlotto::ReadTextFile(file);
    if (auto* error = std::get_if<std::string>(&loaded)) return Fail(*error);

    const auto started = std::chrono::steady_clock::now();
    const ciarlotto::GenerationRun run =
        ciarlotto::RunGeneration(std::get<ciarlotto::LoadedText>(loaded), host, config);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    if (run.Refused) return Fail(host.refusal);

    const std::string& out = raw ? run.OutText : host.shown;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (stats) {
        std::cerr << "prepared=" << run.N << " seed_start=" << run.SeedStart
                  << " steps=" << run.Steps << " restarts=" << run.Restarts
                  << " count=" << run.ProgressCount << " ms=" << ms << '\n';
    }
    return 0;
}
