#pragma once

// The text of a box: its bytes (a loaded text shared with the window, or the box's own output that
// grows byte by byte), their characters and their lines. Everything a question about the text
// needs, and nothing of how it is drawn or where the cursor is.

#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ui/text_view/document/character_offsets.h"
#include "ui/text_view/document/line_layout.h"

namespace ciarlotto_ui {

/// A byte range [from, to) of the text.
using ByteRange = std::pair<std::int64_t, std::int64_t>;

class TextDocument {
  public:
    TextDocument();

    /// Shows `bytes` without copying them; nothing is laid out until Relayout.
    void SetShared(std::shared_ptr<const std::string> bytes);
    /// Empties the text, ready for appends; a copy on the clipboard keeps the old bytes.
    void Clear();
    /// Adds one byte at the end and lays out what it completes. O(1). Throws std::bad_alloc when
    /// the byte finds no memory, and then holds the text as it was.
    void Append(unsigned char byte);

    std::string_view Bytes() const { return shared_ ? std::string_view(*shared_) : *own_; }
    std::int64_t Size() const { return static_cast<std::int64_t>(Bytes().size()); }
    /// Whether the text still grows: its last bytes may yet complete a character or a CR LF.
    bool Growing() const { return shared_ == nullptr; }
    /// The bytes themselves, for a copy that must outlive a Clear. O(1).
    std::shared_ptr<const std::string> Share() const;
    /// `offset` brought within [0, Size()].
    std::int64_t Clamp(std::int64_t offset) const;

    /// Forgets the lines and lays out again, up to `budget` bytes now, at `columns` columns.
    void Relayout(int columns, std::size_t budget);
    /// Lays out up to `budget` more bytes. O(budget).
    void LayOutMore(std::size_t budget = std::numeric_limits<std::size_t>::max());
    /// Whether every byte is laid out.
    bool LayoutComplete() const { return layout_.LaidOut() == Size(); }
    /// Whether bytes wait for LayOutMore (not just an unfinished character or CR at the end).
    bool LayoutWaiting() const { return waiting_; }
    /// Whether laying out stopped for want of memory: the lines laid out until then stay, the
    /// rest is not laid out until the next Relayout tries again.
    bool LayoutOutOfMemory() const { return outOfMemory_; }
    const LineLayout& Lines() const { return layout_; }
    /// The line that holds byte `offset` as a byte range, its line break included; lays the text
    /// out that far first.
    ByteRange LineAround(std::int64_t offset);
    /// From just after the line break before byte `offset` to just after the one at or after it.
    ByteRange ParagraphAround(std::int64_t offset) const;
    /// The word at byte `offset`: the bytes around it up to spaces and line breaks.
    ByteRange WordAround(std::int64_t offset) const;

    /// The place one character after (`direction` 1) or before (-1) byte `offset`; a CR LF is
    /// one step.
    std::int64_t StepCharacter(std::int64_t offset, int direction) const;

    /// The whole text, its own characters (line breaks and control codes as they are), as it is
    /// copied. O(N); for checking.
    QString Text() const;
    /// The text of bytes [from, to), which start and end on characters.
    QString TextOf(std::int64_t from, std::int64_t to) const;
    /// The same characters as they are drawn, control codes as their pictures: what a screen
    /// reader is told. As many code units as TextOf.
    QString ShownTextOf(std::int64_t from, std::int64_t to) const;

    /// Character offsets (UTF-16 code units of the text) against bytes.
    std::int64_t CharacterOf(std::int64_t offset) const;
    std::int64_t ByteOf(std::int64_t character) const;
    /// The number of characters counted so far: all of them once CountAhead says so. O(4 KiB).
    std::int64_t CharacterCount() const;
    /// Counts up to `budget` more bytes' characters; whether all are counted.
    bool CountAhead(std::int64_t budget) { return offsets_.CountAhead(Bytes(), budget); }

  private:
    const std::string* Stored() const { return shared_ ? shared_.get() : own_.get(); }
    // Bytes [from, to) brought within the text.
    std::string_view Piece(std::int64_t from, std::int64_t to) const;
    void Forget();
    void Extend(bool final, std::size_t budget);

    std::shared_ptr<const std::string> shared_;  // a loaded text, or null
    // Appended output; a copy on the clipboard shares it, so a Clear starts a new one.
    std::shared_ptr<std::string> own_;
    LineLayout layout_;
    bool waiting_ = false;  // bytes wait for LayOutMore: more than a tail still to come
    bool outOfMemory_ = false;
    mutable CharacterOffsets offsets_;
};

}  // namespace ciarlotto_ui
