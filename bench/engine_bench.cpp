// The engine timed: model builds, single steps and whole runs, each beside the same through the
// index alone (no graph of contexts), through the fixed-depth transition graph that is the
// yardstick, and through the literal scan where that finishes in reasonable time. Rows that
// hold a model report the bytes it takes beside the text (model_MB).

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <tuple>

#include "bench/bench_texts.h"
#include "bench/transition_graph.h"
#include "engine/ciarlotto.h"
#include "engine/model/successor_index.h"
#include "engine/model/successor_model.h"
#include "engine/run/buffer_host.h"
#include "testing/reference_model.h"

namespace {

using ciarlotto::SharedBytes;

const SharedBytes& Text(const std::string& name) {
    static std::map<std::string, SharedBytes> texts;
    auto& text = texts[name];
    if (!text) {
        text = std::make_shared<const std::string>(name == "large100MB"
                                                       ? bench_support::MakeLargeText(100'000'000)
                                                       : bench_support::ReadCorpus(name));
    }
    return text;
}

// The last model of each kind asked for, kept while rows on the same text and depth follow one
// another, so that memory holds one at a time.
template <typename Model, typename Make>
Model& Kept(const std::string& name, int depth, Make make) {
    static std::tuple<std::string, int, std::unique_ptr<Model>> kept;
    auto& [keptName, keptDepth, model] = kept;
    if (!model || keptName != name || keptDepth != depth) {
        model.reset();
        model = make();
        keptName = name;
        keptDepth = depth;
    }
    return *model;
}

ciarlotto::SuccessorModel& Model(const std::string& name, int depth) {
    return Kept<ciarlotto::SuccessorModel>(
        name, depth, [&] { return ciarlotto::BuildModel(Text(name), depth, std::int64_t{0}); });
}

ciarlotto::SuccessorIndex& Index(const std::string& name, int depth) {
    return Kept<ciarlotto::SuccessorIndex>(name, depth, [&] {
        return std::make_unique<ciarlotto::SuccessorIndex>(Text(name), depth);
    });
}

bench_support::TransitionGraph& Yardstick(const std::string& name, int depth) {
    return Kept<bench_support::TransitionGraph>(name, depth, [&] {
        return std::make_unique<bench_support::TransitionGraph>(*Text(name), depth);
    });
}

void ReportBytes(benchmark::State& state, std::size_t bytes) {
    state.counters["model_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ModelBuild(benchmark::State& state, const std::string& name) {
    const SharedBytes& text = Text(name);
    const auto depth = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto model = ciarlotto::BuildModel(text, depth, std::int64_t{0});
        bytes = model->Bytes();
    }
    ReportBytes(state, bytes);
}

void BM_YardstickBuild(benchmark::State& state, const std::string& name) {
    const SharedBytes& text = Text(name);
    const auto depth = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const bench_support::TransitionGraph graph(*text, depth);
        bytes = graph.Bytes();
    }
    ReportBytes(state, bytes);
}

// The last d characters produced, and a restart at a dead end, as a run has them; `draw` gives
// the next code or kDeadEnd, `jumped` is told of a restart.
struct Walk {
    std::string_view w;
    int d;
    ciarlotto::RandomSource random{1};
    std::string out;

    Walk(std::string_view text, int depth) : w(text), d(depth) {
        const auto start = ciarlotto::ChooseSeedStart(w, d, random);
        out =
            std::string(w.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(d)));
    }
    std::string_view Context() const {
        return std::string_view(out).substr(out.size() - static_cast<std::size_t>(d));
    }
    template <typename Draw, typename Jumped>
    void Step(Draw draw, Jumped jumped) {
        const int drawn = draw();
        if (drawn == ciarlotto::kDeadEnd) {
            const auto restart = ciarlotto::RestartFromSeed(w, d, random);
            out.append(restart.Seed);
            out.push_back(static_cast<char>(restart.Successor));
            jumped();
        } else {
            out.push_back(static_cast<char>(drawn));
        }
        if (out.size() > (1 << 20)) out.erase(0, out.size() - 256);
    }
};

// The steps of a walk through the program's model, after 300,000 steps not timed, so that what
// is timed is a step of a run under way.
constexpr int kWarmSteps = 300'000;

// Times `step` after the warm-up, and reports what `bytes` gives once the steps are done.
template <typename Step, typename Bytes>
void TimeSteps(benchmark::State& state, Step step, Bytes bytes) {
    for (int i = 0; i < kWarmSteps; ++i) step();
    for (auto _ : state) step();
    ReportBytes(state, bytes());
}

void BM_Step(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    ciarlotto::SuccessorModel& model = Model(name, d);
    Walk walk(model.Text(), d);
    ciarlotto::ModelCursor cursor;
    const auto step = [&] {
        walk.Step(
            [&] { return ciarlotto::PickSuccessor(model, walk.Context(), cursor, walk.random); },
            [&] { cursor = {}; });
    };
    TimeSteps(state, step, [&] { return model.Bytes(); });
}

// The first steps of a fresh model, as a run meets them, most contexts for the first time: what a
// user waits for in a short run, beside the warm steps of BM_Step. The build is not timed.
constexpr int kColdSteps = 10'000;

void BM_ColdStep(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = ciarlotto::BuildModel(Text(name), d, std::int64_t{0});
        Walk walk(model->Text(), d);
        ciarlotto::ModelCursor cursor;
        state.ResumeTiming();
        for (int i = 0; i < kColdSteps; ++i) {
            walk.Step(
                [&] {
                    return ciarlotto::PickSuccessor(*model, walk.Context(), cursor, walk.random);
                },
                [&] { cursor = {}; });
        }
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kColdSteps);
}

// The same through the index alone: a search for every context.
void BM_IndexStep(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    ciarlotto::SuccessorIndex& index = Index(name, d);
    Walk walk(index.Text(), d);
    const auto step = [&] {
        walk.Step(
            [&] {
                const auto range = index.Find(walk.Context());
                const auto R = static_cast<std::uint32_t>(walk.random.NextPosition(range.T));
                return range.T == 0 ? ciarlotto::kDeadEnd : index.SuccessorAt(range, R);
            },
            [] {});
    };
    TimeSteps(state, step, [&] { return index.Bytes(); });
}

// The same through the yardstick.
void BM_YardstickStep(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    const bench_support::TransitionGraph& graph = Yardstick(name, d);
    Walk walk(*Text(name), d);
    std::uint32_t node = graph.NodeOf(walk.Context());
    const auto step = [&] {
        walk.Step([&] { return graph.Draw(node, walk.random); },
                  [&] { node = graph.NodeOf(walk.Context()); });
    };
    TimeSteps(state, step, [&] { return graph.Bytes(); });
}

void BM_LiteralStep(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    Walk walk(*Text(name), d);
    for (auto _ : state) {
        walk.Step(
            [&] {
                return reference::PickSuccessor(
                    reference::CountSuccessors(walk.w, d, walk.Context()), walk.random);
            },
            [] {});
    }
}

// A whole run without a window, its model built anew: arguments the depth and the count.
void BM_Run(benchmark::State& state, const std::string& name) {
    const auto loaded = ciarlotto::MakeLoadedText(*Text(name));
    for (auto _ : state) {
        ciarlotto::BufferHost host;
        host.DepthText = std::to_string(state.range(0));
        host.CountText = std::to_string(state.range(1));
        const auto run = ciarlotto::RunGeneration(loaded, host, {nullptr, 5});
        benchmark::DoNotOptimize(run.OutText.data());
    }
}

// The same through the yardstick, built anew.
void BM_YardstickRun(benchmark::State& state, const std::string& name) {
    const std::string_view w = *Text(name);
    const auto d = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const bench_support::TransitionGraph graph(w, d);
        Walk walk(w, d);
        std::uint32_t node = graph.NodeOf(walk.Context());
        for (std::int64_t p = d + 1; p <= state.range(1); ++p) {
            walk.Step([&] { return graph.Draw(node, walk.random); },
                      [&] { node = graph.NodeOf(walk.Context()); });
        }
        benchmark::DoNotOptimize(walk.out.data());
    }
}

void BM_LiteralDefaultRun(benchmark::State& state, const std::string& name) {
    const std::string_view w = *Text(name);
    for (auto _ : state) {
        const auto run = reference::Run(w, 4, 500, false, 5);
        benchmark::DoNotOptimize(run.OutText.data());
    }
}

const std::string kSmall = "tinyshakespeare.txt";
const std::string kLarge = "large100MB";

}  // namespace

// Argument: the depth.
BENCHMARK_CAPTURE(BM_ModelBuild, tinyshakespeare, kSmall)
    ->Arg(2)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelBuild, large100MB, kLarge)
    ->DenseRange(0, 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_YardstickBuild, tinyshakespeare, kSmall)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YardstickBuild, large100MB, kLarge)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Argument: the depth. Steps of one text and depth follow one another, so that each model is
// built once.
#define STEPS(text, name)                                           \
    BENCHMARK_CAPTURE(BM_Step, text, name)->DenseRange(2, 10);      \
    BENCHMARK_CAPTURE(BM_IndexStep, text, name)->DenseRange(2, 10); \
    BENCHMARK_CAPTURE(BM_YardstickStep, text, name)->DenseRange(2, 10)
STEPS(tinyshakespeare, kSmall);
STEPS(large100MB, kLarge);
// Argument: the depth; the time is that of 10,000 steps.
BENCHMARK_CAPTURE(BM_ColdStep, tinyshakespeare, kSmall)
    ->DenseRange(2, 10, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ColdStep, large100MB, kLarge)
    ->DenseRange(2, 10, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_LiteralStep, tinyshakespeare, kSmall)
    ->Arg(2)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);

// Arguments: the depth and the count.
BENCHMARK_CAPTURE(BM_Run, tinyshakespeare, kSmall)
    ->Args({4, 500})
    ->Args({4, 1'000'000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YardstickRun, tinyshakespeare, kSmall)
    ->Args({4, 500})
    ->Args({4, 1'000'000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, large100MB, kLarge)
    ->Args({4, 500})
    ->Args({4, 1'000'000})
    ->Args({10, 500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_YardstickRun, large100MB, kLarge)
    ->Args({4, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LiteralDefaultRun, tinyshakespeare, kSmall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
