// whole-graph-gen [--fold-case] [--raw] [--stats] [--threads N] --random-seed SEED [--depth D]
//                 [--count N] FILE: the run ciarlotto-gen makes with the same options, through
// the whole transition graph built before the first draw, to time the two whole programs against
// each other. Writes the same text; --stats gives the build and the walk apart on stderr.
// With --cancel-after MS it only builds the graph, sets the cancel flag MS milliseconds in and
// says how long the build took to give up after that.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/file_argument.h"
#include "bench/graph_steps.h"
#include "engine/ciarlotto.h"
#include "engine/model/whole_graph.h"
#include "engine/run/run_settings.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: whole-graph-gen [--fold-case] [--raw] [--stats] [--threads N] "
                 "--random-seed SEED [--depth D] [--count N] [--cancel-after MS] FILE\n");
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
    ciarlotto::RandomSource random(std::strtoull(seedText, nullptr, 10));

    // As the run: the seed, its first character shown as a capital when it is a lower-case
    // letter and case is not folded, then one draw a step and a fresh seed at a dead end.
    const auto start = static_cast<std::size_t>(ciarlotto::ChooseSeedStart(w, d, random) - 1);
    std::string out(w.substr(start, static_cast<std::size_t>(d)));
    std::string shown = out;
    if (!shown.empty()) {
        shown[0] = static_cast<char>(
            ciarlotto::ShownFirstCharacter(static_cast<unsigned char>(shown[0]), options.FoldCase));
    }
    double buildMs = 0;
    double walkMs = 0;
    long long restarts = 0;
    if (*target > d) {
        // Its grams of up to 16 characters kept as themselves, the quicker way.
        const ciarlotto::WholeGraph graph(working, d, {.PackedKeys = true, .Threads = threads});
        buildMs = graph.Figures().milliseconds;
        const auto walkStart = std::chrono::steady_clock::now();
        out.reserve(static_cast<std::size_t>(*target));
        shown.reserve(static_cast<std::size_t>(*target));
        restarts = bench_support::WalkSteps(graph, w, d, *target, random, out, shown);
        walkMs = MillisecondsSince(walkStart);
        if (stats) {
            const auto& figures = graph.Figures();
            std::fprintf(stderr,
                         "threads=%d nodes=%zu edges=%zu graph_bytes=%zu peak_table_bytes=%zu ",
                         figures.threads, figures.nodes, figures.edges, graph.Bytes(),
                         figures.peakTableBytes);
        }
    }
    const std::string& written = raw ? out : shown;
    std::fwrite(written.data(), 1, written.size(), stdout);
    if (stats) {
        std::fprintf(stderr, "build_ms=%.1f walk_ms=%.1f restarts=%lld\n", buildMs, walkMs,
                     restarts);
    }
    return 0;
}
