#pragma once

// Texts for the benchmarks: the shared corpus and a 100 MB text made by repeating it.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/huge_pages.h"

namespace bench_support {

inline std::string ReadCorpus(const std::string& name) {
    std::ifstream in(std::string(CIARLOTTO_CORPUS_DIR) + "/" + name, std::ios::binary);
    if (!in) {
        std::cerr << "corpus text " << name << " not found in " << CIARLOTTO_CORPUS_DIR << '\n';
        std::exit(1);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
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
