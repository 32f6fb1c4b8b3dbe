/*
 * Wraps raw bytes as an immutable shared text and derives the working text from it by dropping and
 * lower-casing bytes. With no option set, both share one string; otherwise one pass counts the
 * kept bytes and a second writes them.
 */
#include <stdexcept>

#include "engine/ciarlotto.h"
#include "engine/huge_pages.h"

namespace ciarlotto {

LoadedText MakeLoadedText(std::string bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > kMaxTextLength) {
        throw std::length_error("text longer than 2147483647 bytes");
    }
    // Taken before the move below empties `bytes`; the check above makes the narrowing lossless.
    const auto length = static_cast<std::int32_t>(bytes.size());
    return LoadedText{std::make_shared<const std::string>(std::move(bytes)), length};
}

namespace {

bool IsBracketOrQuote(unsigned char c) {
    switch (c) {
        case '[':
        case ']':
        case '(':
        case ')':
        case '{':
        case '}':
        case '<':
        case '>':
        case '"':
            return true;
        default:
            return false;
    }
}

// Line breaks, digits and bytes from 0x80 up fail this test, so LettersOnly also removes UTF-8
// accented letters.
bool IsAsciiLetterOrSpace(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
}

bool Kept(unsigned char c, PreparationOptions options) {
    if (options.StripBrackets && IsBracketOrQuote(c)) return false;
    return !options.LettersOnly || IsAsciiLetterOrSpace(c);
}

}  // namespace

SharedBytes PrepareText(const LoadedText& loaded, PreparationOptions options) {
    if (!options.StripBrackets && !options.LettersOnly && !options.FoldCase) return loaded.InTesto;

    // Counted first, so that the working text is allocated once at its final size: a copy of a
    // large text is then backed by huge pages like the text itself.
    const std::string_view in = *loaded.InTesto;
    std::size_t kept = 0;
    for (const char c : in) kept += Kept(static_cast<unsigned char>(c), options);
    std::string text;
    text.reserve(kept);
    AdviseHugePages(text.data(), text.capacity());
    text.resize(kept);
    char* out = text.data();
    // Must apply the same Kept test as the count, or `out` would miss the end of the buffer. With
    // all options, "(Ab 1)" counts 3 and becomes "ab ".
    for (const char c : in) {
        const auto u = static_cast<unsigned char>(c);
        if (!Kept(u, options)) continue;
        *out++ = options.FoldCase && u >= 'A' && u <= 'Z' ? static_cast<char>(u + ('a' - 'A')) : c;
    }
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace ciarlotto
