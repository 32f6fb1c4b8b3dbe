#pragma once

// The program's command line: what it asks for, read in two steps around the toolkit's start,
// which takes its own options (-platform, -style, -display and the like) out of it.

#include <QByteArray>
#include <optional>
#include <string>
#include <variant>

namespace ciarlotto_app {

// Exit statuses beyond 0, as ciarlotto-gen gives them.
constexpr int kNoDisplay = 1;
constexpr int kUsage = 64;  // EX_USAGE

/// What `--help` or `--version` (before any "--") asks to be printed, or nothing. Read before
/// the toolkit starts, so that both answer without a display. O(arguments).
std::optional<std::string> InformationAsked(int argc, char** argv);

/// Why the window has no display to open on where neither the environment (DISPLAY,
/// WAYLAND_DISPLAY, QT_QPA_PLATFORM) nor a -platform option names one, as one line; else
/// empty. O(arguments).
std::string NoDisplayReason(int argc, char** argv);

/// The one FILE to open, or none, from the arguments the toolkit has left; or a usage error
/// as one line (an unknown option, a second FILE). A FILE that begins with "-" follows "--".
std::variant<std::optional<QByteArray>, std::string> FileToOpen(int argc, char** argv);

}  // namespace ciarlotto_app
