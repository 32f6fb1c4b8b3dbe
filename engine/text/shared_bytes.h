#pragma once

#include <memory>
#include <string>

namespace ciarlotto {

/// Immutable shared bytes: loaded and working texts are passed by pointer, never copied.
using SharedBytes = std::shared_ptr<const std::string>;

}  // namespace ciarlotto
