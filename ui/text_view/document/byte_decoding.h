#pragma once

// How the text boxes turn bytes into characters: bytes that form valid UTF-8 show as their
// characters, every other byte 128..255 as its Windows-1252 (Western) character, and control
// codes as visible control pictures. Standard C++ only: the layout and the offset tables use it
// as the painting does.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ciarlotto_ui {

/// One character of the bytes: how many bytes it takes (0 when the bytes end inside a UTF-8
/// character that may still be completed) and the character shown for it.
struct DecodedCharacter {
    int length = 0;
    char32_t character = 0;
};

/// The character that starts at `offset`. An unfinished UTF-8 character at the end shows its
/// first byte alone when `final`, and gives length 0 otherwise. O(1).
DecodedCharacter DecodeAt(std::string_view bytes, std::size_t offset, bool final = true);

/// Where the character that ends just before `offset` starts (0 at 0). O(1).
std::size_t CharacterStartBefore(std::string_view bytes, std::size_t offset);

/// The character shown for one byte taken alone (not part of valid UTF-8).
char32_t SingleByteCharacter(unsigned char byte);

/// How many UTF-16 code units the character takes, as Qt and assistive technology count them.
constexpr int Utf16Length(char32_t character) {
    return character >= 0x10000 ? 2 : 1;
}

}  // namespace ciarlotto_ui
