// Writes the program's icon into an icon theme folder: the window's own 16-colour image at
// 32x32 and smooth renderings of the same drawing at the larger sizes menus and software
// centres ask for. Usage: ciarlotto-render-icon THEME_FOLDER NAME

#include <QDir>
#include <QImage>
#include <cstdio>

#include "ui/main_window/app_icon.h"

namespace {

bool Write(const QImage& image, const QString& theme, const QString& name) {
    const QString folder = QString("%1/%2x%2/apps").arg(theme).arg(image.width());
    const QString path = folder + "/" + name + ".png";
    if (QDir().mkpath(folder) && image.save(path, "PNG")) return true;
    std::fprintf(stderr, "ciarlotto-render-icon: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ciarlotto-render-icon THEME_FOLDER NAME\n", stderr);
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool written = Write(ciarlotto_ui::PencilImage(), theme, name);
    for (const int size : {48, 64, 128, 256})
        written = Write(ciarlotto_ui::PencilDrawing(size), theme, name) && written;
    return written ? 0 : 1;
}
