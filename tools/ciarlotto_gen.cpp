// ciarlotto-gen: one generation run without a window, for scripts and benchmarks.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <variant>

#include "engine/ciarlotto.h"
#include "engine/run/buffer_host.h"
#include "engine/text/text_file.h"

namespace {

constexpr const char* kUsage =
    "usage: ciarlotto-gen [--strip-brackets] [--letters-only] [--fold-case] [--depth TEXT]\n"
    "                     [--count TEXT] [--random-seed N] [--raw] [--stats] FILE\n";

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

int Run(int argc, char** argv) {
    ciarlotto::BufferHost host;
    ciarlotto::RunConfig config;
    bool raw = false;
    bool stats = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--strip-brackets") {
            host.Options.StripBrackets = true;
        } else if (arg == "--letters-only") {
            host.Options.LettersOnly = true;
        } else if (arg == "--fold-case") {
            host.Options.FoldCase = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--depth" || arg == "--count" || arg == "--random-seed") {
            const char* text = value();
            if (!text) return Fail(arg + " needs a value\n" + kUsage);
            if (arg == "--depth") host.DepthText = text;
            if (arg == "--count") host.CountText = text;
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
    if (run.Refused) return Fail(host.Refusal);

    const std::string& out = raw ? run.OutText : host.Shown;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (stats) {
        std::cerr << "prepared=" << run.N << " seed_start=" << run.SeedStart
                  << " steps=" << run.Steps << " restarts=" << run.Restarts
                  << " count=" << run.ProgressCount << " ms=" << ms << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As the window does: a text or count too large for the memory ends the run with a reason.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for this text and these settings");
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
