#pragma once

// Where the lines of a text box begin: breaks at CR LF, at a lone LF and at a lone CR, and wraps a
// line longer than the box after its last space that fits, or within a word that has none.
// Every character takes one column of a fixed-pitch font, a wide (East Asian) one two, a
// combining mark or a format character none (it stays with the character before it), a tab up to
// the next multiple of 8. Standard C++ only.
//
// A line starts afresh at column 0 whatever came before, so only the start of every 1024th line
// is kept (a text of 200 MB of line feeds needs 1.6 MB, not 1.6 GB); the lines between two kept
// starts are found again when asked for, and the last few such blocks are kept at hand.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ciarlotto_ui {

class LineLayout {
  public:
    static constexpr int kTabStop = 8;
    /// Lines between two kept starts.
    static constexpr std::size_t kBlockLines = 1024;
    /// A line of characters that take no columns ends after this many bytes all the same.
    static constexpr std::int64_t kMostLineBytes = 64 * 1024;

    LineLayout();

    /// Forgets every line and lays out `text` (which must outlive the layout, or the next Reset)
    /// again from its first byte at `columns` columns.
    void Reset(int columns, const std::string* text);

    /// Lays out up to `budget` more bytes of the text (which only ever grows between Resets). A
    /// tail that may still change, an incomplete UTF-8 character or a CR whose next byte is not
    /// there, waits unless `final`. O(bytes laid out). Whether all that can be laid out now is
    /// (false when the budget ran out first). Throws std::bad_alloc when out of memory, with the
    /// lines laid out until then kept.
    bool Extend(bool final, std::size_t budget = std::numeric_limits<std::size_t>::max());

    /// How many bytes are laid out; the rest waits for the next Extend.
    std::int64_t LaidOut() const { return laidOut_; }
    int Columns() const { return columns_; }
    std::size_t LineCount() const { return lineCount_; }
    /// Where `line` starts. O(1) for a line near the last ones asked for, else O(a block).
    std::int64_t LineStart(std::size_t line) const;
    /// One past the last byte of `line`, its line break included.
    std::int64_t LineEnd(std::size_t line) const {
        return line + 1 < lineCount_ ? LineStart(line + 1) : laidOut_;
    }
    /// The line that holds byte `offset`. O(log lines) and a block.
    std::size_t LineOf(std::int64_t offset) const;

    /// Calls visit(offset, length, column, width, character) for each character of `line`, line
    /// breaks left out, decoded as the box shows them.
    template <typename Visit>
    void ForEachCharacter(std::size_t line, Visit visit) const;

    /// The width of a character at `column`.
    static int Width(char32_t character, int column) {
        if (character == U'\t') return kTabStop - column % kTabStop;
        if (character < 0x300) return 1;
        if (IsZeroWidth(character)) return 0;
        return character >= 0x1100 && IsWide(character) ? 2 : 1;
    }
    /// Whether a character takes two columns, as East Asian scripts and emoji do.
    static bool IsWide(char32_t character);
    /// Whether a character takes no column of its own: combining marks, joiners, variation
    /// selectors and the marks that set a direction.
    static bool IsZeroWidth(char32_t character);

  private:
    // The line being laid out: where it starts, the column reached and the place just after its
    // last space (-1 for none).
    struct Scan {
        std::int64_t start = 0;
        int column = 0;
        std::int64_t afterSpace = -1;
    };
    // Lays out bytes [from, end) on from `scan`, calling newLine(start) for each line begun,
    // which may stop it by returning false. Where it stopped.
    template <typename NewLine>
    std::int64_t Run(std::string_view bytes, std::int64_t from, std::int64_t end, bool final,
                     Scan& scan, NewLine newLine) const;
    // The starts of the lines of `block`, found again from its first.
    const std::vector<std::int64_t>& Block(std::size_t block) const;

    const std::string* text_ = nullptr;
    int columns_ = 80;
    std::vector<std::int64_t> blockStarts_;  // the start of lines 0, 1024, 2048...
    std::size_t lineCount_ = 1;
    std::int64_t laidOut_ = 0;
    Scan scan_;
    // Blocks found again, their memory taken once so that answering never allocates.
    struct Found {
        std::size_t block = SIZE_MAX;
        std::size_t lines = 0;  // lines the block held then: the last one grows
        std::vector<std::int64_t> starts;
    };
    mutable std::array<Found, 4> found_;
    mutable std::size_t nextFound_ = 0;
};

}  // namespace ciarlotto_ui

#include "ui/text_view/document/byte_decoding.h"

template <typename Visit>
void ciarlotto_ui::LineLayout::ForEachCharacter(std::size_t line, Visit visit) const {
    const std::string_view bytes = *text_;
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
