/*
 * Reads the depth and count boxes through one strict digit parser, called with a different upper
 * bound for each, and builds the messages for refused input.
 */
#include "engine/run_settings.h"

namespace ciarlotto {

namespace {

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t max) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // Without this, blank text would skip the loop and come out as 0.
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The value was at most max before this step, so with kMaxCount it stays below 2^35 here;
        // "256" with max 255 goes 2, 25, 256 and is refused.
        value = value * 10 + (c - '0');
        if (value > max) return std::nullopt;  // stops before overflow, however long the text
    }
    return value;
}

}  // namespace

std::optional<int> ParseDepth(std::string_view text) {
    const auto value = ParseWholeNumber(text, kMaxDepth);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
    return ParseWholeNumber(text, kMaxCount);
}

std::string BadDepthMessage() {
    return "Profondità non valida: scrivere un numero intero da 0 a 255.";
}

std::string BadCountMessage() {
    return "Numero di caratteri non valido: scrivere un numero intero da 0 a 2147483647.";
}

std::string NoSeedMessage(int depth) {
    return "Il testo attuale non contiene uno spazio seguito da almeno " +
           std::to_string(depth + 1) + " caratteri: non si può scegliere da dove iniziare.";
}

}  // namespace ciarlotto
