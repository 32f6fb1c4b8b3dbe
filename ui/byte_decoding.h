#pragma once

// How the text boxes turn bytes into characters: bytes that form valid UTF-8 show as their
// characters, every other byte 128..255 as its Windows-1252 (Western) character, and control
// codes as visible control pictures.

#include <QString>
#include <cstddef>
#include <string_view>

namespace ciarlotto_ui {

/// What starts at the front of `bytes`: the length of a valid UTF-8 character (1..4), 0 when the
/// bytes so far are a valid start of one but it is not complete, or -1 for a byte shown alone.
int Utf8Length(std::string_view bytes);

/// The character shown for one byte taken alone (not part of valid UTF-8).
char32_t SingleByteCharacter(unsigned char byte);

/// The character of one display unit of `length` bytes (as Utf8Length gave, or 1 when alone).
char32_t UnitCharacter(std::string_view unit);

/// Appends the characters of `bytes` to `out`, line breaks included as they are; an incomplete
/// UTF-8 tail shows byte by byte.
void AppendDecoded(std::string_view bytes, QString& out);

}  // namespace ciarlotto_ui
