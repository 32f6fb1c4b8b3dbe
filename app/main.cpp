// Ciarlotto: writes random text in the manner of a sample text. `ciarlotto FILE` opens with FILE
// loaded, as the file dialog's Load would load it; --help and --version answer without a display.

#include <QApplication>
#include <cstdio>
#include <memory>
#include <variant>

#include "app/command_line.h"
#include "app/toolkit_start.h"
#include "ui/main_window/main_window.h"

int main(int argc, char** argv) {
    using namespace ciarlotto_app;
    if (const auto information = InformationAsked(argc, argv)) {
        std::fputs(information->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const std::string why = NoDisplayReason(argc, argv); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return kNoDisplay;
    }
    // A run processes events after every character; Qt's own event loop does that in about
    // two thirds of the time the GLib one takes.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    auto start = std::make_unique<ToolkitStart>();
    QApplication app(argc, argv);  // takes Qt's own options out of argv
    start.reset();
    const auto file = FileToOpen(argc, argv);
    if (const auto* why = std::get_if<std::string>(&file)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return kUsage;
    }
    ciarlotto_ui::Main window;
    window.show();
    if (const auto& path = std::get<std::optional<QByteArray>>(file)) window.OpenFile(*path);
    return app.exec();
}
