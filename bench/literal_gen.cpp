// literal-gen FILE DEPTH COUNT SEED: the same run as ciarlotto-gen with no option, by the literal
// scan, to time the two whole programs against each other.

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "engine/text/text_file.h"
#include "testing/reference_model.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: literal-gen FILE DEPTH COUNT SEED\n");
        return 2;
    }
    auto loaded = ciarlotto::ReadTextFile(argv[1]);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "literal-gen: %s\n", error->c_str());
        return 2;
    }
    const auto& text = *std::get<ciarlotto::LoadedText>(loaded).InTesto;
    const int d = std::atoi(argv[2]);
    if (!ciarlotto::HasSeed(text, d)) return 2;
    const auto run =
        reference::Run(text, d, std::atoll(argv[3]), false, std::strtoull(argv[4], nullptr, 10));
    std::fwrite(run.Shown.data(), 1, run.Shown.size(), stdout);
    return 0;
}
