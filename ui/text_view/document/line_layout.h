#pragma once

// Where the lines of a text box begin: breaks at CR LF, at a lone LF and at a lone CR, and wraps a
// line longer than the box after its last space that fits, or within a word that has none.
// Every character takes one column of a fixed-pitch font, a wide (East Asian) one two, a tab up to
// the next multiple of 8. Standard C++ only.

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace ciarlotto_ui {

class LineLayout {
  public:
    static constexpr int kTabStop = 8;

    /// Forgets every line and lays out again from the first byte at `columns` columns.
    void Reset(int columns);

    /// Lays out up to `budget` more bytes of `bytes` (which only ever grows between Resets). A tail
    /// that may still change, an incomplete UTF-8 character or a CR whose next byte is not there,
    /// waits unless `final`. O(bytes laid out); 8 bytes a line. Whether all that can be laid out
    /// now is (false when the budget ran out first).
    bool Extend(std::string_view bytes, bool final,
                std::size_t budget = std::numeric_limits<std::size_t>::max());

    /// How many bytes are laid out; the rest waits for the next Extend.
    std::int64_t LaidOut() const { return laidOut_; }
    int Columns() const { return columns_; }
    std::size_t LineCount() const { return starts_.size(); }
    std::int64_t LineStart(std::size_t line) const { return starts_[line]; }
    /// One past the last byte of `line`, its line break included.
    std::int64_t LineEnd(std::size_t line) const {
        return line + 1 < starts_.size() ? starts_[line + 1] : laidOut_;
    }
    /// The line that holds byte `offset`. O(log lines).
    std::size_t LineOf(std::int64_t offset) const;

    /// Calls visit(offset, length, column, width, character) for each character of `line`, line
    /// breaks left out, decoded as the box shows them.
    template <typename Visit>
    void ForEachCharacter(std::string_view bytes, std::size_t line, Visit visit) const;

    /// The width of a character at `column`.
    static int Width(char32_t character, int column) {
        if (character == U'\t') return kTabStop - column % kTabStop;
        return character >= 0x1100 && IsWide(character) ? 2 : 1;
    }
    /// Whether a character takes two columns, as East Asian scripts and emoji do.
    static bool IsWide(char32_t character);

  private:
    void NewLine(std::int64_t start);

    int columns_ = 80;
    std::vector<std::int64_t> starts_{0};
    std::int64_t laidOut_ = 0;
    int column_ = 0;
    std::int64_t afterSpace_ = -1;  // just after the last space on the current line
    int columnAfterSpace_ = 0;
};

}  // namespace ciarlotto_ui

#include "ui/text_view/document/byte_decoding.h"

template <typename Visit>
void ciarlotto_ui::LineLayout::ForEachCharacter(std::string_view bytes, std::size_t line,
                                                Visit visit) const {
    const std::int64_t end = LineEnd(line);
    const std::string_view laidOut = bytes.substr(0, static_cast<std::size_t>(end));
    int column = 0;
    for (std::int64_t i = LineStart(line); i < end;) {
        const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        if (b == '\r' || b == '\n') break;
        const DecodedCharacter decoded = DecodeAt(laidOut, static_cast<std::size_t>(i));
        const int width = Width(decoded.character, column);
        visit(i, decoded.length, column, width, decoded.character);
        column += width;
        i += decoded.length;
    }
}
