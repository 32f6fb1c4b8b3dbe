/*
 * Turns raw bytes into text one DecodeAt character at a time, so bytes that are not valid UTF-8
 * come out as single characters instead of being dropped. Both QString forms share one loop and
 * differ only in the mapping applied to each character, adding to what the string already holds.
 * The UTF-8 form re-encodes only the bytes that need it and copies the stretches between them
 * whole.
 */
#include "ui/text_view/document/decoded_text.h"

#include "ui/text_view/document/byte_decoding.h"

namespace ciarlotto_ui {

namespace {

void AppendUtf8(char32_t c, QByteArray& out) {
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The characters of `bytes`, each as `shown` gives it, appended to `out`.
template <typename Shown>
void Append(std::string_view bytes, QString& out, Shown shown) {
    // No character takes more code units than bytes (four bytes give one surrogate pair), so this
    // single reservation covers the loop.
    out.reserve(out.size() + static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        // An unfinished tail is decoded as final here, so the length is at least 1 and the loop
        // ends.
        const DecodedCharacter decoded = DecodeAt(bytes, i);
        AppendCharacter(shown(decoded.character), out);
        i += static_cast<std::size_t>(decoded.length);
    }
}

}  // namespace

void AppendCharacter(char32_t character, QString& out) {
    if (character >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(character)));
        out.append(QChar(QChar::lowSurrogate(character)));
    } else {
        out.append(QChar(static_cast<char16_t>(character)));
    }
}

void AppendDecoded(std::string_view bytes, QString& out) {
    Append(bytes, out, [](char32_t character) { return character; });
}

void AppendShown(std::string_view bytes, QString& out) {
    Append(bytes, out, ShownCharacter);
}

QByteArray DecodedUtf8(std::string_view bytes) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t start = 0;  // of the bytes that stand as they are, not yet copied
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const DecodedCharacter decoded = DecodeAt(bytes, i);
        // A longer character is valid UTF-8 and joins the stretch still to copy. A lone high byte
        // is re-encoded: 0xE9 becomes C3 A9.
        if (decoded.length > 1) {
            i += static_cast<std::size_t>(decoded.length);
            continue;
        }
        out.append(bytes.data() + start, static_cast<qsizetype>(i - start));
        AppendUtf8(decoded.character, out);
        start = ++i;
    }
    out.append(bytes.data() + start, static_cast<qsizetype>(bytes.size() - start));
    return out;
}

}  // namespace ciarlotto_ui
