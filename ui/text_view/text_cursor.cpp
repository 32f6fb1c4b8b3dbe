/*
 * Works out where a key move leads and keeps the selection inside the text. A move starts in
 * Target, which picks a byte offset, passes through MoveTo, where the anchor stays or follows, and
 * ends in Set, which clamps both ends and tells listeners. Moves by character and by line ask
 * ShownLines, as they depend on how a line is drawn, while moves by word read the bytes. Document
 * and shown lines are held by reference and must outlive the cursor.
 */
#include "ui/text_view/text_cursor.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/text_view/document/byte_decoding.h"

namespace ciarlotto_ui {

namespace {

// What a move by words sees of the character at byte `at`, as Qt's text cursor tells them apart.
enum class WordPart { Letter, Separator, Space, Break };

WordPart PartAt(std::string_view bytes, std::size_t at) {
    const char byte = bytes[at];
    if (byte == '\n' || byte == '\r') return WordPart::Break;
    const char32_t character = DecodeAt(bytes, at).character;
    if (QChar::isSpace(character)) return WordPart::Space;
    static constexpr std::string_view kSeparators = ".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
    // The separators are ASCII, so the test below 0x80 keeps the cast to char from folding a
    // larger character onto one of them: U+012E would become 0x2E, a full stop.
    if (character < 0x80 && kSeparators.find(static_cast<char>(character)) != kSeparators.npos)
        return WordPart::Separator;
    return WordPart::Letter;
}

}  // namespace

TextCursor::TextCursor(const TextDocument& document, const ShownLines& lines, QObject* parent)
    : QObject(parent), document_(document), lines_(lines) {}

void TextCursor::Set(Selection selection) {
    selection.anchor = document_.Clamp(selection.anchor);
    selection.cursor = document_.Clamp(selection.cursor);
    // Clamping comes first, so a move past the end by a cursor already there counts as no change
    // and sends no signal.
    if (selection.anchor == selection_.anchor && selection.cursor == selection_.cursor) return;
    selection_ = selection;
    emit Changed();
}

void TextCursor::MoveTo(std::int64_t offset, bool extend) {
    Selection moved = selection_;
    moved.MoveTo(offset, extend);
    Set(moved);
}

void TextCursor::Select(std::int64_t anchor, std::int64_t cursor) {
    Set({anchor, cursor});
}

void TextCursor::SelectAll() {
    Select(0, document_.Size());
}

int TextCursor::ColumnOf(std::int64_t offset) const {
    // Rounded to whole cells, as a shaped line can start a character between two: 27 px with 8 px
    // cells is 3.375, so column 3.
    return static_cast<int>(std::lround(lines_.Extent(offset).first / lines_.CellWidth()));
}

std::int64_t TextCursor::OffsetAt(std::size_t line, qreal column) const {
    return lines_.OffsetNear(line, column * lines_.CellWidth());
}

std::int64_t TextCursor::LineMoved(std::int64_t by) const {
    const LineLayout& lines = document_.Lines();
    const auto line = static_cast<std::int64_t>(lines.LineOf(Position()));
    const auto target =
        std::clamp<std::int64_t>(line + by, 0, static_cast<std::int64_t>(lines.LineCount()) - 1);
    return OffsetAt(static_cast<std::size_t>(target), ColumnOf(Position()));
}

std::int64_t TextCursor::WordStep(int direction) const {
    const std::string_view bytes = document_.Bytes();
    std::int64_t at = Position();
    const auto part = [&](std::int64_t offset) {
        return PartAt(bytes, static_cast<std::size_t>(offset));
    };
    const auto step = [&](std::int64_t offset, int way) {
        return document_.StepCharacter(offset, way);
    };
    const std::int64_t size = document_.Size();
    if (direction > 0) {
        if (at >= size) return size;
        if (part(at) == WordPart::Break) return step(at, 1);
        const WordPart first = part(at);
        // From byte 0 of "foo, bar" the letters are passed and the move stops at 3, before the
        // comma; the next passes the comma and the space and stops at 5. From a space, just the
        // spaces are passed.
        if (first == WordPart::Separator) {
            while (at < size && part(at) == WordPart::Separator) at = step(at, 1);
        } else {
            while (at < size && part(at) == WordPart::Letter) at = step(at, 1);
        }
        while (at < size && part(at) == WordPart::Space) at = step(at, 1);
        return at;
    }
    const auto before = [&](std::int64_t offset) { return part(step(offset, -1)); };
    if (at <= 0) return 0;
    if (before(at) == WordPart::Break) return step(at, -1);
    while (at > 0 && before(at) == WordPart::Space) at = step(at, -1);
    // Spaces before the cursor are passed by now, so this run is what they follow: from byte 5 of
    // "foo, bar" the space leads to 4 and the comma to 3. With a line break before the spaces
    // neither loop moves, and the cursor stays at the start of that line.
    if (at > 0 && before(at) == WordPart::Separator) {
        while (at > 0 && before(at) == WordPart::Separator) at = step(at, -1);
    } else {
        while (at > 0 && before(at) == WordPart::Letter) at = step(at, -1);
    }
    return at;
}

std::int64_t TextCursor::Target(Move move, int page) const {
    const LineLayout& lines = document_.Lines();
    const std::int64_t cursor = Position();
    switch (move) {
        case Move::Left:
            return lines_.Step(cursor, -1);
        case Move::Right:
            return lines_.Step(cursor, 1);
        case Move::WordLeft:
        case Move::WordRight: {
            // On a line that runs right to left, as the characters do.
            const ShapedLine* shaped = lines_.Shaped(lines.LineOf(cursor));
            const bool turned = shaped && shaped->RightToLeft();
            // Comparing the two flags flips the direction on a turned line: WordRight there gives
            // -1, back through the text.
            return WordStep((move == Move::WordRight) != turned ? 1 : -1);
        }
        case Move::Up:
            return LineMoved(-1);
        case Move::Down:
            return LineMoved(1);
        case Move::PageUp:
            return LineMoved(-page);
        case Move::PageDown:
            return LineMoved(page);
        case Move::StartOfLine:
            return lines.LineStart(lines.LineOf(cursor));
        case Move::EndOfLine:
            return lines_.EndOfCharacters(lines.LineOf(cursor));
        case Move::Start:
            return 0;
        case Move::End:
            return document_.Size();
    }
    return cursor;
}

}  // namespace ciarlotto_ui
