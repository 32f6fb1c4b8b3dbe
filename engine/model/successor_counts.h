#pragma once

// What follows one context, counted: the answer every layout of the model and the context graph
// give alike.

#include <array>
#include <cstdint>

namespace ciarlotto {

/// What a draw gives when the context has no successor (`T` is 0).
inline constexpr int kDeadEnd = -1;

/// What follows one context: a counter for each code and their total `T`.
struct SuccessorCounts {
    std::array<std::uint32_t, 256> Counter{};
    std::uint32_t T = 0;
};

}  // namespace ciarlotto
