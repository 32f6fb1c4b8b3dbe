#pragma once

// The characters of the bytes as Qt strings: for copying, for screen readers and for painting.

#include <QByteArray>
#include <QString>
#include <string_view>

namespace ciarlotto_ui {

/// Appends `character` to `out`, as a surrogate pair beyond the first 65536.
void AppendCharacter(char32_t character, QString& out);

/// Appends the characters of `bytes` to `out`, line breaks and control codes included as they
/// are: the text that is copied. An unfinished UTF-8 character at the end counts byte by byte.
/// O(bytes).
void AppendDecoded(std::string_view bytes, QString& out);

/// Appends the characters of `bytes` as they are drawn, control codes as their pictures: as
/// many code units as AppendDecoded. O(bytes).
void AppendShown(std::string_view bytes, QString& out);

/// The characters of AppendDecoded encoded as UTF-8, without a QString between: bytes that
/// already are UTF-8 are copied as they stand. O(bytes).
QByteArray DecodedUtf8(std::string_view bytes);

}  // namespace ciarlotto_ui
