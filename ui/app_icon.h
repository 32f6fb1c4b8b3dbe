#pragma once

#include <QIcon>

namespace ciarlotto_ui {

/// The window icon: a pencil writing a line, 32 by 32 pixels in 16 colours.
QIcon PencilIcon();

}  // namespace ciarlotto_ui
