#include "ui/main_window/repeat_command.h"

#include <unistd.h>

#include <cstdio>

namespace ciarlotto_ui {

namespace {

// The length of the UTF-8 character that starts `text`, or 0 where its first byte starts none.
std::size_t Utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    const bool shortest =
        (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000) || length == 2;
    if (!shortest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string ShellQuoted(std::string_view word) {
    std::string quoted = "'";
    while (!word.empty()) {
        const std::size_t length = Utf8Length(word);
        if (length == 0) {
            // Outside the quotes, a byte of its own: POSIX printf writes an octal escape.
            char escape[32];
            std::snprintf(escape, sizeof escape, "'\"$(printf '\\%03o')\"'",
                          static_cast<unsigned char>(word[0]));
            quoted += escape;
            word.remove_prefix(1);
            continue;
        }
        if (word[0] == '\'') {
            quoted += "'\\''";
        } else {
            quoted.append(word.substr(0, length));
        }
        word.remove_prefix(length);
    }
    quoted += '\'';
    return quoted;
}

std::string ToolOfThisBuild(const std::string& besideProgram, std::string_view installed) {
    return ::access(besideProgram.c_str(), X_OK) == 0 ? besideProgram : std::string(installed);
}

std::string RepeatCommand(std::string_view program, const RunRecipe& recipe) {
    std::string command = ShellQuoted(program);
    if (recipe.Options.StripBrackets) command += " --strip-brackets";
    if (recipe.Options.LettersOnly) command += " --letters-only";
    if (recipe.Options.FoldCase) command += " --fold-case";
    command += " --depth " + ShellQuoted(recipe.Depth);
    command += " --count " + ShellQuoted(recipe.Count);
    command += " --random-seed " + ShellQuoted(std::to_string(recipe.RandomSeed));
    // After "--", so that no name is ever read as an option.
    command += " -- " + ShellQuoted(recipe.Path);
    return command;
}

}  // namespace ciarlotto_ui
