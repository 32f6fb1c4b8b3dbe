#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ciarlotto {

// The depth and count boxes hold what the user typed; spaces or tabs around a number are ignored.
// The depth is a whole decimal number: ASCII digits only, at least one, leading zeros allowed.
// The count is a decimal number: an optional sign, digits, and an optional fraction after "." or
// "," (both are in use in Italy). Exponents ("1e2"), hex ("0x10"), digit separators ("1 000",
// "1.000,5") and words are refused, and so is a depth above 255 or a count above 2147483647.
// A count that reads as well with a thousands separator as with a fraction ("1.000", "4,500": one
// to three digits, the first not 0, then a separator and exactly three digits, as Italian writes
// thousands) is refused too, rather than read as 1 or 4.

inline constexpr int kMaxDepth = 255;
inline constexpr std::int64_t kMaxCount = 2147483647;

/// The depth in `text`, 0 .. 255, or nothing. O(length of text).
std::optional<int> ParseDepth(std::string_view text);

/// The count in `text` as a whole number a step number p compares with as with the count itself,
/// or nothing. Steps run while p <= count, and for a whole p >= 1 that is p <= floor(count): so
/// "10.5" reads 10, and a negative count reads 0 (no step runs with either). O(length of text).
std::optional<std::int64_t> ParseCount(std::string_view text);

/// Whether `text` is a count refused as ambiguous: "1.000" may mean one or a thousand. O(length).
bool IsAmbiguousCount(std::string_view text);

/// One-line reasons for a refused run, in Italian as the main window speaks. The count's reason
/// for `text` asks for the number without separators where `text` is ambiguous.
std::string BadDepthMessage();
std::string BadCountMessage(std::string_view text = {});
std::string NoSeedMessage(int depth);

}  // namespace ciarlotto
