#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ciarlotto {

// The depth and count boxes hold what the user typed. A number there is a whole decimal number:
// ASCII digits only, at least one, leading zeros allowed, with spaces or tabs around it ignored.
// Signs, fractions ("4.5"), exponents ("1e2"), hex ("0x10") and digit separators are refused, and
// so is any value outside the box's range.

inline constexpr int kMaxDepth = 255;
inline constexpr std::int64_t kMaxCount = 2147483647;

/// The depth in `text`, 0 .. 255, or nothing. O(length of text).
std::optional<int> ParseDepth(std::string_view text);

/// The target count in `text`, 0 .. 2147483647, or nothing. O(length of text).
std::optional<std::int64_t> ParseCount(std::string_view text);

/// One-line reasons for a refused run, in Italian as the main window speaks.
std::string BadDepthMessage();
std::string BadCountMessage();
std::string NoSeedMessage(int depth);

}  // namespace ciarlotto
