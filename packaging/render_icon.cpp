// Writes the program's icon into an icon theme folder, or checks the one there: the window's own
// 16-colour image at 32x32 and smooth renderings of the same drawing at the larger sizes menus
// and software centres ask for. The source keeps the written PNGs (packaging/icons), so that a
// build, a cross build among them, runs no program of its own to make them; the packaging test
// checks that they still show the window's drawing.
// Usage: ciarlotto-render-icon [--check] THEME_FOLDER NAME

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/main_window/app_icon.h"

namespace {

// How far a smooth rendering's channel may be from the committed one: another Qt may round the
// edges' coverage a little differently, while a changed drawing moves whole pixels.
constexpr int kSmoothSlack = 16;

QString PathOf(const QString& theme, int size, const QString& name) {
    return QString("%1/%2x%2/apps/%3.png").arg(theme).arg(size).arg(name);
}

bool Write(const QImage& image, const QString& theme, const QString& name) {
    const QString path = PathOf(theme, image.width(), name);
    if (QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG")) return true;
    std::fprintf(stderr, "ciarlotto-render-icon: cannot write %s\n", qPrintable(path));
    return false;
}

// Whether the PNG in the theme folder shows `drawn`: the same colours, exactly for the 16-colour
// image (and still in its palette), within kSmoothSlack for a smooth one.
bool Matches(const QImage& drawn, const QString& theme, const QString& name, bool smooth) {
    const QString path = PathOf(theme, drawn.width(), name);
    const QImage kept(path);
    const auto fail = [&](const char* why) {
        std::fprintf(stderr,
                     "ciarlotto-render-icon: %s %s: write the icons again with "
                     "ciarlotto-render-icon %s %s\n",
                     qPrintable(path), why, qPrintable(theme), qPrintable(name));
        return false;
    };
    if (kept.isNull()) return fail("cannot be read");
    if (kept.size() != drawn.size()) return fail("is not of its size");
    if (!smooth && kept.format() != QImage::Format_Indexed8) return fail("is not indexed");
    const QImage a = kept.convertToFormat(QImage::Format_ARGB32);
    const QImage b = drawn.convertToFormat(QImage::Format_ARGB32);
    const int slack = smooth ? kSmoothSlack : 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int shift : {0, 8, 16, 24}) {
                const int difference = int(p >> shift & 0xFF) - int(q >> shift & 0xFF);
                if (std::abs(difference) > slack) return fail("differs from the drawing");
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 3 && !check) {
        std::fputs("usage: ciarlotto-render-icon [--check] THEME_FOLDER NAME\n", stderr);
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[argc - 2]);
    const QString name = QString::fromLocal8Bit(argv[argc - 1]);
    const auto each = [&](const QImage& image, bool smooth) {
        return check ? Matches(image, theme, name, smooth) : Write(image, theme, name);
    };
    bool done = each(ciarlotto_ui::PencilImage(), false);
    for (const int size : {48, 64, 128, 256})
        done = each(ciarlotto_ui::PencilDrawing(size), true) && done;
    return done ? 0 : 1;
}
