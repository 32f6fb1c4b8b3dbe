/*
 * Answers three questions about argv with functions that share no state and neither print nor
 * exit; main turns each answer into output and a status. The first two scan the untouched argv,
 * stopping at "--". FileToOpen must run after the QApplication constructor has removed Qt's
 * options, or it would refuse "-style" as unknown.
 */
#include "app/command_line.h"

#include <QtGlobal>
#include <cstring>

namespace ciarlotto_app {

namespace {

constexpr const char* kHelp =
    "Usage: ciarlotto [OPTION]... [FILE]\n"
    "Open the window of Ciarlotto, which writes random text in the manner of a sample text,\n"
    "with FILE loaded when one is given, as the file dialog's Load would load it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The toolkit's own options (-platform NAME, -style NAME, -display DISPLAY and the like)\n"
    "are taken as every Qt program takes them. A FILE that begins with \"-\" follows \"--\".\n"
    "ciarlotto-gen writes the same texts without a window: see ciarlotto-gen --help.\n"
    "Exit status: 0 once the window is closed, 1 when there is no display to open it on,\n"
    "64 a usage error.\n";

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

}  // namespace

std::optional<std::string> InformationAsked(int argc, char** argv) {
    for (int i = 1; i < argc && !Is(argv[i], "--"); ++i) {
        // The first match wins: `--version --help` prints the version.
        if (Is(argv[i], "--help") || Is(argv[i], "-h")) return std::string(kHelp);
        if (Is(argv[i], "--version"))
            return std::string("ciarlotto (Ciarlotto) " CIARLOTTO_VERSION "\n");
    }
    return std::nullopt;
}

std::string NoDisplayReason(int argc, char** argv) {
    // One non-empty variable is enough. Its value is not tried here, so a display that cannot be
    // reached shows up only when the toolkit starts.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name)) return std::string();
    }
    for (int i = 1; i < argc && !Is(argv[i], "--"); ++i) {
        // The length 10 takes in the "=", so "-platform=xcb" matches and "-platformtheme" does
        // not.
        if (Is(argv[i], "-platform") || std::strncmp(argv[i], "-platform=", 10) == 0) {
            return std::string();
        }
    }
    return "ciarlotto: no display to open the window on (DISPLAY, WAYLAND_DISPLAY and "
           "QT_QPA_PLATFORM are all unset)";
}

std::variant<std::optional<QByteArray>, std::string> FileToOpen(int argc, char** argv) {
    std::optional<QByteArray> file;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Only the first "--" is dropped: `-- --` opens a file named "--".
        if (options && Is(argument, "--")) {
            options = false;
            continue;
        }
        // A lone "-" passes as a file name.
        if (options && argument[0] == '-' && argument[1] != '\0') {
            return std::string("ciarlotto: unknown option '") + argument +
                   "' (see ciarlotto --help)";
        }
        // The name as the system gave it, byte for byte: the desktop passes one file (%f).
        if (file) return std::string("ciarlotto: only one FILE is opened (see ciarlotto --help)");
        // An empty argument fills the optional too, so a name after it is still refused as a
        // second FILE.
        file = QByteArray(argument);
    }
    return file;
}

}  // namespace ciarlotto_app
