#pragma once

// How the text boxes turn bytes into characters: bytes that form valid UTF-8 are their
// characters, every other byte 128..255 its Windows-1252 (Western) character. These are the
// characters copied and counted; only the painting (and what a screen reader is told) shows a
// control code as its visible control picture. Standard C++ only: the layout and the offset
// tables use it as the painting does.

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

/// The character of one byte taken alone (not part of valid UTF-8).
char32_t SingleByteCharacter(unsigned char byte);

/// Whether `character` is a control code drawn as a control picture: C0 but tab, line feed and
/// carriage return, and DEL.
constexpr bool HasControlPicture(char32_t character) {
    return (character < 0x20 && character != U'\t' && character != U'\n' && character != U'\r') ||
           character == 0x7F;
}

/// The character drawn for `character`: its control picture (U+2400..U+2421) for a control
/// code, else itself.
constexpr char32_t ShownCharacter(char32_t character) {
    if (!HasControlPicture(character)) return character;
    return character == 0x7F ? char32_t{0x2421} : 0x2400 + character;
}

/// How many UTF-16 code units the character takes, as Qt and assistive technology count them.
constexpr int Utf16Length(char32_t character) {
    return character >= 0x10000 ? 2 : 1;
}

}  // namespace ciarlotto_ui
