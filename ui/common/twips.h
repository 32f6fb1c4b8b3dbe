#pragma once

#include <QRect>
#include <QSize>

namespace ciarlotto_ui {

// Layout positions are given in twips: 1/1440 inch, so 15 to a pixel at 96 pixels per inch.
constexpr int kTwipsPerPixel = 15;

constexpr QRect Twips(int left, int top, int width, int height) {
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                 height / kTwipsPerPixel);
}

constexpr QSize TwipsSize(int width, int height) {
    return QSize(width / kTwipsPerPixel, height / kTwipsPerPixel);
}

}  // namespace ciarlotto_ui
