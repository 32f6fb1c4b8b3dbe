#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QSet>

#include "ui/main_window/app_icon.h"

namespace {

using ciarlotto_ui::PencilDrawing;
using ciarlotto_ui::PencilImage;

// The smallest rectangle holding every pixel that is not wholly transparent.
QRect DrawnArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) area |= QRect(x, y, 1, 1);
    }
    return area;
}

void ExpectTransparentCorners(const QImage& image) {
    const int last = image.width() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

TEST(PencilIcon, SixteenColoursOnATransparentGround) {
    const QImage icon = PencilImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    ExpectTransparentCorners(icon);
    // Each pixel is either ground or drawn in full: nothing half-transparent for a window
    // manager to blend.
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            ASSERT_TRUE(qAlpha(pixel) == 0 || qAlpha(pixel) == 255) << x << "," << y;
            if (qAlpha(pixel) == 255) colours.insert(pixel);
        }
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 4);  // line, pencil body, wood and lead at least
}

TEST(PencilIcon, LargerRenderingIsTheSameDrawingScaled) {
    const QImage small = PencilImage();
    for (const int size : {64, 256}) {
        SCOPED_TRACE(size);
        const QImage large = PencilDrawing(size);
        ASSERT_EQ(large.size(), QSize(size, size));
        ExpectTransparentCorners(large);
        // Smoothing, and the outline's rounding to whole pixels in the 32-pixel image, may each
        // reach a pixel further on a side.
        const int scale = size / 32;
        const int slack = 2 * scale;
        const QRect expected = DrawnArea(small);
        const QRect drawn = DrawnArea(large);
        EXPECT_LE(std::abs(drawn.left() - expected.left() * scale), slack);
        EXPECT_LE(std::abs(drawn.top() - expected.top() * scale), slack);
        EXPECT_LE(std::abs(drawn.right() + 1 - (expected.right() + 1) * scale), slack);
        EXPECT_LE(std::abs(drawn.bottom() + 1 - (expected.bottom() + 1) * scale), slack);
    }
}

}  // namespace
