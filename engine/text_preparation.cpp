#include <algorithm>
#include <stdexcept>

#include "engine/ciarlotto.h"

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

template <typename Drop>
void EraseBytes(std::string& text, Drop drop) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return drop(static_cast<unsigned char>(c)); }),
               text.end());
}

}  // namespace

SharedBytes PrepareText(const LoadedText& loaded, PreparationOptions options) {
    if (!options.StripBrackets && !options.LettersOnly && !options.FoldCase) return loaded.InTesto;

    std::string text = *loaded.InTesto;
    if (options.StripBrackets) EraseBytes(text, IsBracketOrQuote);
    if (options.LettersOnly)
        EraseBytes(text, [](unsigned char c) { return !IsAsciiLetterOrSpace(c); });
    if (options.FoldCase) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    text.shrink_to_fit();
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace ciarlotto
