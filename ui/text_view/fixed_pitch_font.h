#pragma once

// The face of the text boxes: the desktop's fixed font when it really is of fixed pitch (a
// desktop with no monospace face set hands out a proportional one, which the cell grid would
// letter-space), else the first fixed-pitch face of a few that Linux desktops carry.

#include <QFont>

namespace ciarlotto_ui {

/// `desktop` when its face is of fixed pitch, else Liberation Mono, DejaVu Sans Mono or any
/// monospace face there is, at the same size.
QFont FixedPitchFont(const QFont& desktop);

/// FixedPitchFont of the desktop's fixed font.
QFont FixedPitchFont();

}  // namespace ciarlotto_ui
