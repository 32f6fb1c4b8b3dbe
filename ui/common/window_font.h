#pragma once

#include <QFont>

namespace ciarlotto_ui {

/// The face both windows draw their captions in. The controls were sized for a small face of the
/// common Windows metrics: Liberation Sans at 7.5 points (metric-compatible with it) shows every
/// caption whole, the option captions on two lines; without it, the default face at that size.
QFont WindowFont();

}  // namespace ciarlotto_ui
