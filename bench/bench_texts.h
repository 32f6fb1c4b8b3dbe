#pragma once

// Texts for the benchmarks: the shared corpus and a 100 MB text made by repeating it.

#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/support/huge_pages.h"
#include "testing/corpus.h"

namespace bench_support {

// The corpus text `name`; the benchmarks cannot run without it, so its absence ends the program.
inline std::string ReadCorpus(const std::string& name) {
    auto text = testing_support::ReadCorpus(name);
    if (!text) {
        std::cerr << "corpus text " << name << " not found in " << CIARLOTTO_CORPUS_DIR << '\n';
        std::exit(1);
    }
    return std::move(*text);
}

// The English and the Italian text in turns until `size` bytes.
inline std::string MakeLargeText(std::size_t size) {
    const std::string parts[] = {ReadCorpus("tinyshakespeare.txt"),
                                 ReadCorpus("divina_commedia.txt")};
    std::string text;
    text.reserve(size);
    // As a text read from a file is.
    ciarlotto::AdviseHugePages(text.data(), text.capacity());
    // Never past the room reserved, which would move the text to memory without the advice.
    for (std::size_t i = 0; text.size() < size; ++i) {
        text.append(parts[i % 2], 0, size - text.size());
    }
    return text;
}

}  // namespace bench_support
