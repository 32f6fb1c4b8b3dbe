#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "engine/support/cancellation.h"
#include "engine/text/loaded_text.h"

namespace ciarlotto {

/// Reads a whole file as bytes into a loaded text, or gives a one-line reason in English: the
/// system's own reason where it refuses (no such file, permission denied, a symbolic link loop,
/// a read error), or that the file is a folder, not a regular file, larger than kMaxTextLength
/// or larger than the memory can hold. Special files whose name shows their kind are refused
/// without being opened; the file is opened without blocking and only what the opened descriptor
/// shows to be a regular file is read, so a FIFO or device put in its place meanwhile is refused,
/// never waited on. Gives up between pieces of a few megabytes once `cancel` is set, with the
/// reason that the load was cancelled. O(file size).
std::variant<LoadedText, std::string> ReadTextFile(const std::filesystem::path& path,
                                                   const CancelFlag* cancel = nullptr);

/// The system's own words for `error` (an errno value) in English whatever the user's language,
/// or empty when they cannot be had. O(1).
std::string SystemErrorText(int error);

/// The reason, in English and lower case, that the system error `error` (an errno value) gives
/// for a file that cannot be opened or read; given the `path` tried, a name too long is told from
/// a path too long. O(path length).
std::string FileErrorReason(int error, std::string_view path = {});

/// `bytes` for a one-line message: each control character written as an escape ("\n", "\t",
/// "\r", else "\x" and two hex digits), so that a name holding a line feed keeps the reason on
/// one line. O(bytes).
std::string OnOneLine(std::string_view bytes);

}  // namespace ciarlotto
