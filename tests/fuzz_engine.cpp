// Fuzz target: the input becomes the settings and the working text of one run. The engine's run
// must refuse exactly when there is no seed, and otherwise give the same whole run as the
// word-for-word scan from the same random sequence; the counts of a context must agree through
// the suffix array and the program's model.
//
// Input: byte 0 the options (bits 0-2) and whether the text may be grown (bit 3), byte 1 the
// depth, bytes 2-3 the count, bytes 4-7 the random seed, the rest the loaded text. A grown text
// repeats the given one, a counting byte after each copy, past the size at which the program's
// model changes how it holds a text. Such a run takes a good part of a second, so only one input
// in 128 of those that may be grown is (by a hash of the whole input), and its run is short.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ciarlotto.h"
#include "engine/run/buffer_host.h"
#include "engine/run/model_cache.h"
#include "testing/reference_model.h"
#include "testing/suffix_array_model.h"

namespace {

constexpr std::size_t kGrownSize = 4'400'000;
constexpr std::uint64_t kGrownOneIn = 128;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ULL;
    return hash;
}

std::string Grown(std::string_view text) {
    std::string grown;
    grown.reserve(kGrownSize + text.size() + 1);
    for (unsigned copy = 0; grown.size() < kGrownSize; ++copy) {
        grown += text;
        grown.push_back(static_cast<char>(copy));
    }
    return grown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    ciarlotto::BufferHost host;
    host.Options = {(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const bool grown = (data[0] & 8) != 0 && Fnv1a(data, size) % kGrownOneIn == 0;
    // Mostly shallow depths, where contexts repeat; now and then any depth at all.
    const int depth = data[1] >= 224 ? data[1] : data[1] % 12;
    const int count = (data[2] | (data[3] << 8)) % (grown ? 16 : 400);
    const std::uint64_t seed =
        data[4] | (data[5] << 8) | (data[6] << 16) | (std::uint64_t{data[7]} << 24);
    host.DepthText = std::to_string(depth);
    host.CountText = std::to_string(count);
    const std::string_view given(reinterpret_cast<const char*>(data) + 8, size - 8);
    const auto loaded = ciarlotto::MakeLoadedText(grown ? Grown(given) : std::string(given));

    ciarlotto::ModelCache cache;
    const auto run = ciarlotto::RunGeneration(loaded, host, {&cache, seed});
    const auto working = ciarlotto::PrepareText(loaded, host.Options);
    const bool hasSeed = ciarlotto::HasSeed(*working, depth);
    Check(run.Refused == !hasSeed && host.Refusal.empty() == hasSeed);
    if (!hasSeed) return 0;

    const auto slow = reference::Run(*working, depth, count, host.Options.FoldCase, seed);
    Check(run.OutText == slow.OutText);
    Check(host.Shown == slow.Shown);
    Check(run.ProgressCount == slow.ProgressCount);
    Check(static_cast<std::int64_t>(run.OutText.size()) == run.ProgressCount);

    // The contexts of the output, through the run's model (a fresh one if the run needed none)
    // and, on a text of fuzzing size, the suffix array.
    std::shared_ptr<ciarlotto::SuccessorModel> model = cache.KeptModel(loaded, host.Options, depth);
    if (!model) model = std::make_shared<ciarlotto::SuccessorModel>(working, depth);
    const auto array = grown ? nullptr : std::make_unique<reference::SuffixArrayModel>(working);
    const std::size_t checks = grown ? 4 : 8;
    for (std::size_t at = 0; at + depth <= run.OutText.size();
         at += 1 + run.OutText.size() / checks) {
        const std::string_view context = std::string_view(run.OutText).substr(at, depth);
        const auto expected = reference::CountSuccessors(*working, depth, context);
        const auto counts = ciarlotto::CountSuccessors(*model, context);
        Check(counts.T == expected.T && counts.Counter == expected.Counter);
        if (array) Check(array->Counts(context).Counter == expected.Counter);
    }
    return 0;
}
