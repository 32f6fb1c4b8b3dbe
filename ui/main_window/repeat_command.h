#pragma once

// The one line of POSIX shell that writes again, byte for byte, what a run in the window wrote:
// ciarlotto-gen with the run's options, depth, count and random seed, on the file it read.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ciarlotto.h"

namespace ciarlotto_ui {

/// What a run was given, as the command gives it again.
struct RunRecipe {
    ciarlotto::PreparationOptions Options;
    std::string Depth;  // as typed into the depth box
    std::string Count;  // as typed into the count box, or the count reached by a run stopped
    std::uint64_t RandomSeed = 0;
    std::string Path;  // of the file the text was loaded from, whole, byte for byte
};

/// The ciarlotto-gen of this build: `besideProgram` where it is there to run (the build folder),
/// else `installed` (where an installation puts it, apart from the window's own folder). One look
/// at the file system.
std::string ToolOfThisBuild(const std::string& besideProgram, std::string_view installed);

/// `program` followed by the options set, --depth, --count, --random-seed and, after "--", the
/// path, each word but the options' names quoted for a POSIX shell. O(length).
std::string RepeatCommand(std::string_view program, const RunRecipe& recipe);

/// `word` as one word of a POSIX shell: in single quotes, each ' written as '\'', and each byte
/// that is not part of UTF-8 written through printf, so that the line is text and still gives
/// the word's exact bytes. O(length).
std::string ShellQuoted(std::string_view word);

}  // namespace ciarlotto_ui
