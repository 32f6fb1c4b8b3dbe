/*
 * Turns a text into one shell word. A first pass checks that each character is printable; if so,
 * the text is copied or put between single quotes, otherwise a second pass builds the $'...' form.
 * Both passes step by PrintableAt, so they agree on which bytes need an escape.
 */
#include "tools/shell_quoting.h"

#include <cstddef>

namespace ciarlotto_gen {

namespace {

// The length of the valid UTF-8 sequence of a printable character at `at`, or 0 for a control
// character (C0, DEL, or C1 encoded as two bytes) or a byte that does not start a valid sequence
// (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF).
std::size_t PrintableAt(std::string_view text, std::size_t at) {
    // Unsigned, as a negative char would fail the range tests below. The index is not checked:
    // `at` must lie inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    std::size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read; a sequence cut short by the end of the
    // text counts as invalid.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    // E0 80 80, for example, decodes to 0, below the 0x800 that three bytes must reach, and is
    // refused as overlong.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls: CSI and the like
    return length;
}

bool IsPlain(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = PrintableAt(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string Escaped(std::string_view text) {
    std::string out = "$'";
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = PrintableAt(text, at); length > 0) {
            if (text[at] == '\'' || text[at] == '\\') out.push_back('\\');
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Steps over one byte only, so the rest of a refused sequence is judged afresh: C2 9B
        // becomes \302\233.
        const auto byte = static_cast<unsigned char>(text[at++]);
        switch (byte) {
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\v':
                out += "\\v";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back('\\');
                // Three digits each time, so that a digit following in the text stays out of the
                // escape: 0x1B before "1" gives \0331.
                for (const int shift : {6, 3, 0})
                    out.push_back(static_cast<char>('0' + (byte >> shift & 7)));
        }
    }
    out.push_back('\'');
    return out;
}

}  // namespace

std::string ShellQuoted(std::string_view text, Quoting how) {
    if (!IsPlain(text)) return Escaped(text);
    if (how == Quoting::WhereNeeded && !text.empty()) return std::string(text);
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A backslash means nothing between single quotes, so the quotes are closed, an
            // escaped one added and new ones opened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

}  // namespace ciarlotto_gen
