#pragma once

// Offsets of huge texts are 64-bit; Qt's widgets and screen readers count in int.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ciarlotto_ui {

/// `value` brought within [0, INT_MAX].
inline int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace ciarlotto_ui
