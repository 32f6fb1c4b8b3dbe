#pragma once

// The headless program's input: a file named on the command line, a pipe or FIFO, or standard
// input. Unlike the window, which reads only regular files, it reads whatever a shell hands it.

#include <string>
#include <variant>

#include "engine/ciarlotto.h"

namespace ciarlotto_gen {

/// Reads `path` to its end as a loaded text, or gives the reason it cannot, in English and
/// without the path. "-" is standard input, read whatever it is. A named regular file, FIFO, pipe
/// or character device (a terminal, /dev/null) is read to its end (a FIFO's open waits for a
/// writer, as with cat); folders, block devices and sockets are refused without being read, and
/// so is anything past kMaxTextLength bytes, at the first byte beyond it. O(length read); a
/// stream's bytes take up to twice their length while read.
std::variant<ciarlotto::LoadedText, std::string> ReadInput(const std::string& path);

}  // namespace ciarlotto_gen
