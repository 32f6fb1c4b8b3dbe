// Fuzz target: the input becomes the settings and the working text of one run. The engine's run
// must refuse exactly when there is no seed, and otherwise give the same whole run as the
// word-for-word scan from the same random sequence; the counts of a context must agree through
// both kinds of index.
//
// Input: byte 0 the options (bits 0-2), byte 1 the depth, bytes 2-3 the count, bytes 4-7 the
// random seed, the rest the loaded text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/buffer_host.h"
#include "engine/ciarlotto.h"
#include "tests/reference_model.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    ciarlotto::BufferHost host;
    host.Options = {(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    // Mostly shallow depths, where contexts repeat; now and then any depth at all.
    const int depth = data[1] >= 224 ? data[1] : data[1] % 12;
    const int count = (data[2] | (data[3] << 8)) % 400;
    const std::uint64_t seed =
        data[4] | (data[5] << 8) | (data[6] << 16) | (std::uint64_t{data[7]} << 24);
    host.DepthText = std::to_string(depth);
    host.CountText = std::to_string(count);
    const auto loaded =
        ciarlotto::MakeLoadedText(std::string(reinterpret_cast<const char*>(data) + 8, size - 8));

    const auto run = ciarlotto::RunGeneration(loaded, host, {nullptr, seed});
    const auto working = ciarlotto::PrepareText(loaded, host.Options);
    const bool hasSeed = ciarlotto::HasSeed(*working, depth);
    Check(run.Refused == !hasSeed && host.Refusal.empty() == hasSeed);
    if (!hasSeed) return 0;

    const auto slow = reference::Run(*working, depth, count, host.Options.FoldCase, seed);
    Check(run.OutText == slow.OutText);
    Check(host.Shown == slow.Shown);
    Check(run.ProgressCount == slow.ProgressCount);
    Check(static_cast<std::int64_t>(run.OutText.size()) == run.ProgressCount);

    // The contexts of the output, through the suffix array and the one-depth index.
    const ciarlotto::SuccessorIndex whole(working);
    const ciarlotto::SuccessorIndex oneDepth(working, depth);
    for (std::size_t at = 0; at + depth <= run.OutText.size(); at += 1 + run.OutText.size() / 8) {
        const std::string_view context = std::string_view(run.OutText).substr(at, depth);
        const auto expected = reference::CountSuccessors(*working, depth, context);
        for (const auto* index : {&whole, &oneDepth}) {
            const auto counts = ciarlotto::CountSuccessors(*index, context);
            Check(counts.T == expected.T && counts.Counter == expected.Counter);
        }
    }
    return 0;
}
