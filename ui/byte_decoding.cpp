/*
 * Turns raw bytes into QString characters one display unit at a time. AppendDecoded asks
 * Utf8Length how many bytes the next unit takes, hands just those to UnitCharacter and moves on by
 * as many. Bytes that form no valid UTF-8 become units of one, so none is dropped.
 */
#include "ui/byte_decoding.h"

namespace ciarlotto_ui {

namespace {

// Windows-1252 at 0x80..0x9F; the five codes it leaves undefined keep their C1 control values.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

}  // namespace

int Utf8Length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    int length;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF only continue a character,
    // so none of them may lead.
    if (InRange(b0, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(b0, 0xE0, 0xEF)) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (InRange(b0, 0xF0, 0xF4)) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        // A wrong byte before this point has already given -1: E2 82 is incomplete and gives 0, E2
        // 41 gives -1.
        if (static_cast<std::size_t>(i) >= bytes.size()) return 0;
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        if (i == 1 ? !InRange(b, lo, hi) : !InRange(b, 0x80, 0xBF)) return -1;
    }
    return length;
}

char32_t SingleByteCharacter(unsigned char byte) {
    // Control codes map by offset, 0x1B to U+241B; tab and line breaks stay as they are.
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return 0x2400 + byte;
    if (byte == 0x7F) return 0x2421;
    if (byte >= 0x80 && byte < 0xA0) return kWindows1252High[byte - 0x80];
    return byte;
}

char32_t UnitCharacter(std::string_view unit) {
    const auto b0 = static_cast<unsigned char>(unit[0]);
    if (unit.size() == 1) return SingleByteCharacter(b0);
    // The mask keeps the lead byte's payload. For E2 82 AC it is 0x0F, leaving 2; the loop then
    // makes 0x82 and 0x20AC.
    char32_t code = b0 & (0xFF >> (unit.size() + 1));
    for (std::size_t i = 1; i < unit.size(); ++i) {
        code = (code << 6) | (static_cast<unsigned char>(unit[i]) & 0x3F);
    }
    return code;
}

void AppendDecoded(std::string_view bytes, QString& out) {
    out.reserve(out.size() + static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        const int length = Utf8Length(bytes.substr(i));
        // Both 0 and -1 become one byte, so the loop moves on every time.
        const std::size_t unit = length > 0 ? static_cast<std::size_t>(length) : 1;
        const char32_t code = UnitCharacter(bytes.substr(i, unit));
        if (code >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(static_cast<char16_t>(code)));
        }
        i += unit;
    }
}

}  // namespace ciarlotto_ui
