// graph-gen FILE DEPTH COUNT SEED [--stats]: the same run as ciarlotto-gen with no option,
// through the fixed-depth transition graph that is the program model's yardstick, to time the
// two whole programs against each other. Writes the same text; --stats gives the build's parts
// and the walk apart on stderr.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/file_argument.h"
#include "bench/graph_steps.h"
#include "bench/transition_graph.h"

int main(int argc, char** argv) {
    const bool stats = argc == 6 && std::strcmp(argv[5], "--stats") == 0;
    if (argc != 5 && !stats) {
        std::fprintf(stderr, "usage: graph-gen FILE DEPTH COUNT SEED [--stats]\n");
        return 2;
    }
    const ciarlotto::LoadedText loaded = bench_support::ReadFileArgument("graph-gen", argv[1]);
    const std::string_view w = *loaded.InTesto;
    const int d = std::atoi(argv[2]);
    const long long count = std::atoll(argv[3]);
    if (!ciarlotto::HasSeed(w, d)) return 2;
    ciarlotto::RandomSource random(std::strtoull(argv[4], nullptr, 10));
    const auto buildStart = std::chrono::steady_clock::now();
    const bench_support::TransitionGraph graph(w, d);
    const auto walkStart = std::chrono::steady_clock::now();

    // As the run: the seed with its first letter shown as a capital, then one draw a step, a
    // fresh seed at a dead end.
    const auto start = static_cast<std::size_t>(ciarlotto::ChooseSeedStart(w, d, random) - 1);
    std::string out(w.substr(start, static_cast<std::size_t>(d)));
    std::string shown = out;
    if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
        shown[0] = static_cast<char>(shown[0] - 32);
    // Room for the whole text at once, as whole-graph-gen makes it.
    if (count > d) {
        out.reserve(static_cast<std::size_t>(count));
        shown.reserve(static_cast<std::size_t>(count));
    }
    bench_support::WalkSteps(graph, w, d, count, random, out, shown);
    const auto end = std::chrono::steady_clock::now();
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    if (stats) {
        using Ms = std::chrono::duration<double, std::milli>;
        const auto& figures = graph.BuildFigures();
        std::fprintf(stderr,
                     "threads=%d shards=%d nodes=%zu edges=%zu graph_bytes=%zu count_ms=%.1f "
                     "group_ms=%.1f link_ms=%.1f build_ms=%.1f walk_ms=%.1f\n",
                     figures.threads, figures.shards, figures.nodes, figures.edges, graph.Bytes(),
                     figures.countMs, figures.groupMs, figures.linkMs,
                     Ms(walkStart - buildStart).count(), Ms(end - walkStart).count());
    }
    return 0;
}
