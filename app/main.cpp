// Ciarlotto: writes random text in the manner of a sample text.

#include <QApplication>

#include "ui/main_window/main_window.h"

int main(int argc, char** argv) {
    // A run processes events after every character; Qt's own event loop does that in about
    // two thirds of the time the GLib one takes.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    ciarlotto_ui::Main window;
    window.show();
    return app.exec();
}
