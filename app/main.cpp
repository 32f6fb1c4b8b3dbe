// Ciarlotto: writes random text in the manner of a sample text. `ciarlotto FILE` opens with FILE
// loaded, as the file dialog's Load would load it.

#include <QApplication>
#include <QByteArray>

#include "ui/main_window/main_window.h"

int main(int argc, char** argv) {
    // A run processes events after every character; Qt's own event loop does that in about
    // two thirds of the time the GLib one takes.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);  // takes Qt's own options out of argv
    ciarlotto_ui::Main window;
    window.show();
    // The name as the system gave it, byte for byte: the desktop passes one file (%f).
    if (argc > 1) window.OpenFile(QByteArray(argv[1]));
    return app.exec();
}
