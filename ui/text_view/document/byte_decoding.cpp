#include "ui/text_view/document/byte_decoding.h"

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

char32_t SingleByteCharacter(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kWindows1252High[byte - 0x80];
    return byte;
}

DecodedCharacter DecodeAt(std::string_view bytes, std::size_t offset, bool final) {
    if (offset >= bytes.size()) return {};
    const auto b0 = static_cast<unsigned char>(bytes[offset]);
    const DecodedCharacter alone{1, SingleByteCharacter(b0)};
    if (b0 < 0x80) return alone;
    int length;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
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
        return alone;
    }
    char32_t code = b0 & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        if (offset + static_cast<std::size_t>(i) >= bytes.size()) {
            return final ? alone : DecodedCharacter{};
        }
        const auto b = static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
        if (i == 1 ? !InRange(b, lo, hi) : !InRange(b, 0x80, 0xBF)) return alone;
        code = (code << 6) | (b & 0x3F);
    }
    return {length, code};
}

std::size_t CharacterStartBefore(std::string_view bytes, std::size_t offset) {
    if (offset == 0) return 0;
    // A valid UTF-8 character starts with a byte that no other character can hold, so the one
    // that ends at `offset`, if any, is the only one of two to four bytes that does.
    for (std::size_t length = 2; length <= 4 && length <= offset; ++length) {
        if (DecodeAt(bytes, offset - length).length == static_cast<int>(length)) {
            return offset - length;
        }
    }
    return offset - 1;
}

}  // namespace ciarlotto_ui
