#include <stdexcept>

#include "engine/support/huge_pages.h"
#include "engine/text/loaded_text.h"

namespace ciarlotto {

LoadedText MakeLoadedText(std::string bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > kMaxTextLength) {
        throw std::length_error("text longer than 2147483647 bytes");
    }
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

bool IsAsciiLetterOrSpace(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
}

bool Kept(unsigned char c, PreparationOptions options) {
    if (options.StripBrackets && IsBracketOrQuote(c)) return false;
    return !options.LettersOnly || IsAsciiLetterOrSpace(c);
}

// Calls pass(stretch) for the text a stretch at a time, checking `cancel` between stretches.
template <typename Pass>
void InStretches(std::string_view text, const CancelFlag* cancel, Pass pass) {
    constexpr std::size_t kStretch = std::size_t{1} << 22;
    for (std::size_t from = 0; from < text.size(); from += kStretch) {
        ThrowIfCancelled(cancel);
        pass(text.substr(from, kStretch));
    }
}

}  // namespace

SharedBytes PrepareText(const LoadedText& loaded, PreparationOptions options,
                        const CancelFlag* cancel) {
    if (!options.StripBrackets && !options.LettersOnly && !options.FoldCase) return loaded.InTesto;

    // Counted first, so that the working text is allocated once at its final size: a copy of a
    // large text is then backed by huge pages like the text itself.
    const std::string_view in = *loaded.InTesto;
    std::size_t kept = 0;
    InStretches(in, cancel, [&](std::string_view stretch) {
        for (const char c : stretch) kept += Kept(static_cast<unsigned char>(c), options);
    });
    std::string text;
    text.reserve(kept);
    AdviseHugePages(text.data(), text.capacity());
    // Each stretch is built apart and appended, so that the pages of the copy are taken a stretch
    // at a time too.
    std::string built;
    InStretches(in, cancel, [&](std::string_view stretch) {
        built.resize(stretch.size());
        char* out = built.data();
        for (const char c : stretch) {
            const auto u = static_cast<unsigned char>(c);
            if (!Kept(u, options)) continue;
            *out++ =
                options.FoldCase && u >= 'A' && u <= 'Z' ? static_cast<char>(u + ('a' - 'A')) : c;
        }
        text.append(built.data(), static_cast<std::size_t>(out - built.data()));
    });
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace ciarlotto
