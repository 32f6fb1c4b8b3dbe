#pragma once

#include <QFont>

namespace ciarlotto_ui {

/// The face both windows draw their captions in: the boxes were sized for a small face.
QFont WindowFont();

}  // namespace ciarlotto_ui
