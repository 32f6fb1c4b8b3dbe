/*
 * Parses the depth and count boxes and words the refusals. Both parsers trim blanks, let
 * TakeDigits consume digits from the front of the view, and then judge by what is left: leftover
 * characters mean a refusal. ParseCount first asks IsAmbiguousCount, and BadCountMessage asks it
 * again so that the reason shown fits the refusal.
 */
#include "engine/run/run_settings.h"

namespace ciarlotto {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The digits at the front of `text` as a number, stopped at max + 1 however many there are; the
// digits are taken off `text`. Nothing when there are none.
std::optional<std::int64_t> TakeDigits(std::string_view& text, std::int64_t max) {
    if (text.empty() || !IsDigit(text.front())) return std::nullopt;
    std::int64_t value = 0;
    while (!text.empty() && IsDigit(text.front())) {
        // With max 255, "99999" goes 9, 99, 999 and is cut to 256; later digits are still removed
        // but leave it there, so callers see a value above max.
        if (value <= max) value = value * 10 + (text.front() - '0');
        if (value > max) value = max + 1;  // stops before overflow, however long the text
        text.remove_prefix(1);
    }
    return value;
}

}  // namespace

std::optional<int> ParseDepth(std::string_view text) {
    text = Trimmed(text);
    const auto value = TakeDigits(text, kMaxDepth);
    if (!value || !text.empty() || *value > kMaxDepth) return std::nullopt;
    return static_cast<int>(*value);
}

bool IsAmbiguousCount(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t separator = text.find_first_of(".,");
    // Text without a separator gives npos, which the > 3 test stops before front() is reached on
    // an empty view. "1.000" is caught with separator 1 and size 5, while "0.500" is an ordinary
    // fraction.
    if (separator < 1 || separator > 3 || text.size() != separator + 4 || text.front() == '0') {
        return false;
    }
    const auto digits = [](std::string_view part) {
        for (const char c : part) {
            if (!IsDigit(c)) return false;
        }
        return true;
    };
    return digits(text.substr(0, separator)) && digits(text.substr(separator + 1));
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
    if (IsAmbiguousCount(text)) return std::nullopt;
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto whole = TakeDigits(text, kMaxCount);
    if (!whole) return std::nullopt;
    if (!text.empty() && (text.front() == '.' || text.front() == ',')) {
        text.remove_prefix(1);
        // Only the presence of a digit counts: "5." is refused, and the fraction's value is
        // dropped.
        if (!TakeDigits(text, 0)) return std::nullopt;
    }
    if (!text.empty()) return std::nullopt;
    // Comes before the range check, so a negative number of any size reads as 0.
    if (negative) return 0;  // below every step number, as 0 is
    if (*whole > kMaxCount) return std::nullopt;
    return *whole;  // the fraction cannot make a whole p pass
}

std::string BadDepthMessage() {
    return "Profondità non valida: scrivere un numero intero da 0 a 255.";
}

std::string BadCountMessage(std::string_view text) {
    if (IsAmbiguousCount(text)) {
        return "Numero di caratteri ambiguo: scrivere il numero senza separatori (1000, non "
               "1.000).";
    }
    return "Numero di caratteri non valido: scrivere un numero da 0 a 2147483647.";
}

std::string NoSeedMessage(int depth) {
    const int needed = depth + 1;
    return "Il testo attuale non contiene uno spazio seguito da almeno " + std::to_string(needed) +
           (needed == 1 ? " carattere" : " caratteri") + ": non si può scegliere da dove iniziare.";
}

}  // namespace ciarlotto
