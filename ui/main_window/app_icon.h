#pragma once

#include <QIcon>
#include <QImage>

namespace ciarlotto_ui {

/// The window icon: a pencil writing a line, 32 by 32 pixels in 16 colours on a transparent
/// ground (PencilImage).
QIcon PencilIcon();

/// The icon's image: 32 by 32, indexed, 16 opaque colours of the classic VGA palette and one
/// transparent entry.
QImage PencilImage();

/// The same drawing at `size` by `size` pixels, smoothed and in full colour, for the larger
/// renderings of the icon installed with the program.
QImage PencilDrawing(int size);

}  // namespace ciarlotto_ui
