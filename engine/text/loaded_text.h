#pragma once

// The loaded sample and the working text a run prepares from it.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/support/cancellation.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

/// Largest text the program takes: its length is a signed 32-bit count.
inline constexpr std::int64_t kMaxTextLength = std::numeric_limits<std::int32_t>::max();

/// The loaded sample (`InTesto`, `NLettere`). Copying it copies a pointer; the bytes never change.
struct LoadedText {
    SharedBytes InTesto = std::make_shared<const std::string>();
    std::int32_t NLettere = 0;
};

/// Takes ownership of `bytes` as a loaded text. O(1); throws std::length_error past kMaxTextLength.
LoadedText MakeLoadedText(std::string bytes);

/// The three cleaning passes a run may apply, read from the option boxes.
struct PreparationOptions {
    bool StripBrackets = false;
    bool LettersOnly = false;
    bool FoldCase = false;
    friend bool operator==(const PreparationOptions&, const PreparationOptions&) = default;
};

/// The working text: the passes applied in their fixed order to the untouched loaded text.
/// O(N) time; with no pass set it shares the loaded bytes instead of copying them. Throws
/// Cancelled soon after `cancel` is set.
SharedBytes PrepareText(const LoadedText& loaded, PreparationOptions options,
                        const CancelFlag* cancel = nullptr);

}  // namespace ciarlotto
