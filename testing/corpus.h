#pragma once

// The shared sample texts, when the checkout has them beside it.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testing_support {

inline std::optional<std::filesystem::path> CorpusFile(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(CIARLOTTO_CORPUS_DIR) / name;
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return path;
}

inline std::optional<std::string> ReadCorpus(const std::string& name) {
    const auto path = CorpusFile(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace testing_support

// Skips the calling test when the corpus is not there.
#define CORPUS_OR_SKIP(var, name)                                                \
    const auto var##_optional = testing_support::ReadCorpus(name);               \
    if (!var##_optional) GTEST_SKIP() << "corpus text " << name << " not found"; \
    const std::string& var = *var##_optional
