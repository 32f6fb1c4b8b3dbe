#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "engine/support/cancellation.h"
#include "engine/text/loaded_text.h"

namespace ciarlotto {

/// Why a file could not be loaded, in no language, so that each window can say it in its own.
struct LoadRefusal {
    enum class Cause {
        SystemError,  // the system refused to open or read it: `Error` holds the errno value
        NameTooLong,  // one name in its path is longer than a name may be
        PathTooLong,  // its whole path is longer than a path may be
        Folder,
        Fifo,
        Socket,
        CharacterDevice,
        BlockDevice,
        UnknownKind,  // not a regular file, nor any kind above
        TooLarge,     // larger than kMaxTextLength
        OutOfMemory,
        Cancelled,
    };
    Cause What = Cause::SystemError;
    int Error = 0;
};

/// As ReadTextFile, with the reason as data. O(file size).
std::variant<LoadedText, LoadRefusal> TryReadTextFile(const std::filesystem::path& path,
                                                      const CancelFlag* cancel = nullptr);

/// The one-line English message for `refusal` of the file at `path`, as ReadTextFile gives it:
/// 'Cannot load "NAME": reason.'. O(path length).
std::string RefusalMessage(const LoadRefusal& refusal, const std::filesystem::path& path);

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
