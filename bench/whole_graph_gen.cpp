// whole-graph-gen [--fold-case] [--raw] [--stats] --random-seed SEED [--depth D] [--count N]
//                 FILE: the run ciarlotto-gen makes with the same options, the same run with its
// plan replaced by a whole transition graph built in parallel before the first draw: timed beside
// ciarlotto-gen, it tells what the plan's choice of layout gained or lost. Writes the same text;
// --stats gives the build and the walk apart on stderr. With --cancel-after MS [--threads N] it
// only builds the graph, sets the cancel flag MS milliseconds in and says how long the build took
// to give up after that.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/file_argument.h"
#include "engine/ciarlotto.h"
#include "engine/model/model_plan.h"
#include "engine/model/whole_graph.h"
#include "engine/run/buffer_host.h"
#include "engine/run/run_settings.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: whole-graph-gen [--fold-case] [--raw] [--stats] --random-seed SEED "
                 "[--depth D] [--count N] [--cancel-after MS [--threads N]] FILE\n");
    return 2;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// How long a build of `text` at `depth` takes to give up once cancelled `after` ms in.
int TimeCancel(const ciarlotto::SharedBytes& text, int depth, int threads, int after) {
    ciarlotto::CancelFlag cancel{false};
    std::chrono::steady_clock::time_point set;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        set = std::chrono::steady_clock::now();
        cancel = true;
    });
    try {
        const ciarlotto::WholeGraph graph(text, depth, {.PackedKeys = true, .Threads = threads},
                                          &cancel);
        std::fprintf(stderr, "built in %.1f ms, before the cancel\n", graph.Figures().milliseconds);
    } catch (const ciarlotto::Cancelled&) {
        std::fprintf(stderr, "gave_up_ms=%.2f\n", MillisecondsSince(set));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ciarlotto::PreparationOptions options;
    bool raw = false;
    bool stats = false;
    int threads = 0;
    int cancelAfter = -1;
    std::string depthText = "4";
    std::string countText = "500";
    const char* seedText = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--depth" || arg == "--count" || arg == "--random-seed" ||
                            arg == "--threads" || arg == "--cancel-after";
        if (valued && i + 1 == argc) return Usage();
        if (arg == "--fold-case") {
            options.FoldCase = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--depth") {
            depthText = argv[++i];
        } else if (arg == "--count") {
            countText = argv[++i];
        } else if (arg == "--random-seed") {
            seedText = argv[++i];
        } else if (arg == "--threads") {
            threads = std::atoi(argv[++i]);
        } else if (arg == "--cancel-after") {
            cancelAfter = std::atoi(argv[++i]);
        } else if (arg[0] == '-' || file) {
            return Usage();
        } else {
            file = argv[i];
        }
    }
    const auto depth = ciarlotto::ParseDepth(depthText);
    const auto target = ciarlotto::ParseCount(countText);
    if (!file || !seedText || !depth || !target) return Usage();

    const ciarlotto::LoadedText loaded = bench_support::ReadFileArgument("whole-graph-gen", file);
    const ciarlotto::SharedBytes working = ciarlotto::PrepareText(loaded, options);
    const std::string_view w = *working;
    const int d = *depth;
    if (cancelAfter >= 0) return TimeCancel(working, d, threads, cancelAfter);
    if (!ciarlotto::HasSeed(w, d)) {
        std::fprintf(stderr, "whole-graph-gen: %s\n", ciarlotto::NoSeedMessage(d).c_str());
        return 2;
    }
    ciarlotto::BufferHost host;
    host.Options = options;
    host.DepthText = depthText;
    host.CountText = countText;
    ciarlotto::RunConfig config;
    config.RandomSeed = std::strtoull(seedText, nullptr, 10);
    config.KeepOutText = false;
    config.ShowCapital = !raw;
    config.Plan = ciarlotto::PlanOfLayout(ciarlotto::ModelLayout::kWholeGraph, w.size(), d);
    const ciarlotto::GenerationRun run = ciarlotto::RunGeneration(loaded, host, config);
    std::fwrite(host.Shown.data(), 1, host.Shown.size(), stdout);
    if (stats) {
        std::fprintf(stderr, "graph_bytes=%zu build_ms=%.1f walk_ms=%.1f restarts=%lld\n",
                     run.ModelBytes, run.BuildMs, run.WalkMs, static_cast<long long>(run.Restarts));
    }
    return 0;
}
