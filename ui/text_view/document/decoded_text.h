#pragma once

// The characters of the bytes as Qt strings: for copying, for screen readers and for painting.

#include <QByteArray>
#include <QString>
#include <string_view>

namespace ciarlotto_ui {

/// Appends `character` to `out`, as a surrogate pair beyond the first 65536.
void AppendCharacter(char32_t character, QString& out);

/// Appends the characters of `bytes` to `out`, line breaks included as they are; an unfinished
/// UTF-8 character at the end shows byte by byte. O(bytes).
void AppendDecoded(std::string_view bytes, QString& out);

/// The same characters encoded as UTF-8, without a QString between: bytes that already are
/// UTF-8 are copied as they stand. O(bytes).
QByteArray DecodedUtf8(std::string_view bytes);

}  // namespace ciarlotto_ui
