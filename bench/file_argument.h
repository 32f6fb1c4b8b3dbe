#pragma once

// The text file a bench program is given, read as the program reads one.

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "engine/text/text_file.h"

namespace bench_support {

/// The text in `path`; on failure a line on standard error from `program`, and exit status 2.
inline ciarlotto::LoadedText ReadFileArgument(const char* program, const char* path) {
    auto loaded = ciarlotto::ReadTextFile(path);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "%s: %s\n", program, error->c_str());
        std::exit(2);
    }
    return std::get<ciarlotto::LoadedText>(std::move(loaded));
}

}  // namespace bench_support
