#pragma once

#include <string>
#include <string_view>

namespace ciarlotto_ui {

/// Writes `bytes` as the file at `path`, whole or not at all: into a new file in the same folder,
/// flushed to the disk, then renamed over `path`, so that a failure at any point leaves whatever
/// was there as it was and no partial file behind. A file replaced keeps its permissions (and a
/// symbolic link its target is written); a new file gets the usual ones. Gives an empty string
/// on success, else the reason in Italian and lower case. O(size).
std::string WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace ciarlotto_ui
