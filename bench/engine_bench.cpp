// Model build, single steps and whole runs of the engine, beside the literal scan where that
// finishes in reasonable time.

#include <benchmark/benchmark.h>

#include <map>

#include "bench/bench_texts.h"
#include "engine/buffer_host.h"
#include "engine/ciarlotto.h"
#include "tests/reference_model.h"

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

// The program's model of a text for one depth, built once.
ciarlotto::SuccessorModel& Model(const std::string& name, int depth) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<ciarlotto::SuccessorModel>> models;
    auto& model = models[{name, depth}];
    if (!model) model = std::make_unique<ciarlotto::SuccessorModel>(Text(name), depth);
    return *model;
}

void BM_ModelBuild(benchmark::State& state, const std::string& name) {
    const SharedBytes& text = Text(name);
    const auto depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const ciarlotto::SuccessorModel model(text, depth);
        benchmark::DoNotOptimize(model.Text().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// One step as a run takes it: the draw from the context of the last d characters produced, a
// restart at a dead end.
struct Stepper {
    ciarlotto::SuccessorModel& model;
    int d;
    ciarlotto::RandomSource random{1};
    ciarlotto::ModelCursor cursor;
    std::string out;

    Stepper(ciarlotto::SuccessorModel& m, int depth) : model(m), d(depth) {
        const auto start = ciarlotto::ChooseSeedStart(model.Text(), d, random);
        out = std::string(model.Text().substr(static_cast<std::size_t>(start - 1), d));
    }
    void Step() {
        const int drawn = ciarlotto::PickSuccessor(
            model, std::string_view(out).substr(out.size() - d), cursor, random);
        if (drawn == ciarlotto::kDeadEnd) {
            const auto restart = ciarlotto::RestartFromSeed(model.Text(), d, random);
            out.append(restart.Seed);
            out.push_back(static_cast<char>(restart.Successor));
            cursor = {};
        } else {
            out.push_back(static_cast<char>(drawn));
        }
        if (out.size() > (1 << 20)) out.erase(0, out.size() - 256);
    }
};

// Argument: the depth. The model first takes 300,000 steps, so that the buckets they meet are
// sorted and what is timed is the step itself.
void BM_Step(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    Stepper stepper(Model(name, d), d);
    for (int i = 0; i < 300000; ++i) stepper.Step();
    for (auto _ : state) stepper.Step();
}

void BM_LiteralStep(benchmark::State& state, const std::string& name) {
    const auto d = static_cast<int>(state.range(0));
    const std::string_view w = *Text(name);
    ciarlotto::RandomSource random(1);
    std::string out(
        w.substr(static_cast<std::size_t>(ciarlotto::ChooseSeedStart(w, d, random) - 1), d));
    for (auto _ : state) {
        const auto counts =
            reference::CountSuccessors(w, d, std::string_view(out).substr(out.size() - d));
        const int c = reference::PickSuccessor(counts, random);
        out.push_back(c < 0 ? ' ' : static_cast<char>(c));
    }
}

void BM_DefaultRun(benchmark::State& state, const std::string& name) {
    const auto loaded = ciarlotto::MakeLoadedText(*Text(name));
    for (auto _ : state) {
        ciarlotto::BufferHost host;
        const auto run = ciarlotto::RunGeneration(loaded, host, {nullptr, 5});
        benchmark::DoNotOptimize(run.OutText.data());
    }
}

void BM_LiteralDefaultRun(benchmark::State& state, const std::string& name) {
    const std::string_view w = *Text(name);
    for (auto _ : state) {
        const auto run = reference::Run(w, 4, 500, false, 5);
        benchmark::DoNotOptimize(run.OutText.data());
    }
}

}  // namespace

// Argument: the depth.
BENCHMARK_CAPTURE(BM_ModelBuild, tinyshakespeare, std::string("tinyshakespeare.txt"))
    ->Arg(2)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelBuild, large100MB, std::string("large100MB"))
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Step, tinyshakespeare, std::string("tinyshakespeare.txt"))->DenseRange(2, 10);
BENCHMARK_CAPTURE(BM_Step, large100MB, std::string("large100MB"))->DenseRange(2, 10);
BENCHMARK_CAPTURE(BM_LiteralStep, tinyshakespeare, std::string("tinyshakespeare.txt"))
    ->Arg(2)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultRun, tinyshakespeare, std::string("tinyshakespeare.txt"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiteralDefaultRun, tinyshakespeare, std::string("tinyshakespeare.txt"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
