#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "engine/ciarlotto.h"

namespace ciarlotto {

/// Reads a whole file as bytes into a loaded text, or gives a one-line reason in English.
/// Folders, FIFOs and other special files are refused without opening them, and so is a file
/// larger than kMaxTextLength, before anything is read. O(file size).
std::variant<LoadedText, std::string> ReadTextFile(const std::filesystem::path& path);

}  // namespace ciarlotto
