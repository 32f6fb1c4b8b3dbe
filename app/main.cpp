// Ciarlotto: writes random text in the manner of a sample text.

#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ciarlotto_ui::Main window;
    window.show();
    return app.exec();
}
