/*
 * Keeps a text's bytes, either a shared string or its own growing one, in step with the line
 * layout and character offsets derived from them. Replacing or emptying the text resets both. All
 * layout work goes through one Extend, which notes in waiting_ whether some is left for a later
 * slice. Asking for a line may lay out more first, while paragraphs, words and steps read the
 * bytes directly.
 */
#include "ui/text_view/document/text_document.h"

#include <algorithm>
#include <new>

#include "ui/text_view/document/byte_decoding.h"
#include "ui/text_view/document/decoded_text.h"

namespace ciarlotto_ui {

namespace {

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

TextDocument::TextDocument() : own_(std::make_shared<std::string>()) {
    layout_.Reset(layout_.Columns(), Stored());
}

void TextDocument::Forget() {
    offsets_.Reset();
    layout_.Reset(layout_.Columns(), Stored());
    outOfMemory_ = false;
}

void TextDocument::SetShared(std::shared_ptr<const std::string> bytes) {
    shared_ = std::move(bytes);
    own_ = std::make_shared<std::string>();
    // Must follow both assignments, because the layout keeps the pointer it is given here.
    Forget();
    waiting_ = true;
}

void TextDocument::Clear() {
    shared_.reset();
    // Share hands out own_ itself, so emptying it in place would change the text under whoever
    // still holds it.
    if (own_.use_count() > 1) {
        own_ = std::make_shared<std::string>();  // the clipboard keeps the old text
    } else {
        own_->clear();
    }
    Forget();
    waiting_ = false;
}

void TextDocument::Append(unsigned char byte) {
    own_->push_back(static_cast<char>(byte));
    // While a long relayout goes on in slices, the new byte waits for its slice.
    if (!waiting_) Extend(false, std::numeric_limits<std::size_t>::max());
}

void TextDocument::Extend(bool final, std::size_t budget) {
    // After a failed allocation nothing more is laid out until the text is reset or laid out anew.
    if (outOfMemory_) return;
    try {
        waiting_ = !layout_.Extend(final, budget);
    } catch (const std::bad_alloc&) {
        // Laying out happens on the window's thread between events: the lines so far stay.
        outOfMemory_ = true;
        waiting_ = false;
    }
}

std::shared_ptr<const std::string> TextDocument::Share() const {
    return shared_ ? shared_ : std::shared_ptr<const std::string>(own_);
}

std::int64_t TextDocument::Clamp(std::int64_t offset) const {
    return std::clamp<std::int64_t>(offset, 0, Size());
}

void TextDocument::Relayout(int columns, std::size_t budget) {
    // The bytes are unchanged, so the character offsets stay valid and are kept.
    layout_.Reset(columns, Stored());
    outOfMemory_ = false;
    waiting_ = true;
    LayOutMore(budget);
}

void TextDocument::LayOutMore(std::size_t budget) {
    Extend(!Growing(), budget);
}

ByteRange TextDocument::LineAround(std::int64_t offset) {
    if (offset >= layout_.LaidOut()) {
        // Just enough to take in the byte at the offset: with 100 bytes laid out and offset 150,
        // the budget is 51.
        LayOutMore(static_cast<std::size_t>(offset - layout_.LaidOut() + 1));
    }
    const std::size_t line = layout_.LineOf(offset);
    return {layout_.LineStart(line), layout_.LineEnd(line)};
}

ByteRange TextDocument::ParagraphAround(std::int64_t offset) const {
    const std::string_view bytes = Bytes();
    auto start = static_cast<std::size_t>(Clamp(offset));
    if (bytes.substr(start > 0 ? start - 1 : 0, 2) == "\r\n") --start;  // inside a CR LF
    while (start > 0 && !IsLineBreak(bytes[start - 1])) --start;
    auto end = static_cast<std::size_t>(Clamp(offset));
    while (end < bytes.size() && !IsLineBreak(bytes[end])) ++end;
    // A paragraph includes the break that ends it, CR LF as a whole: in "a\r\nb", offset 0 gives
    // end 3.
    if (end < bytes.size()) end += bytes.substr(end, 2) == "\r\n" ? 2u : 1u;
    return {static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)};
}

// Just after a word this still finds that word: in "ab cd", offset 2 gives [0, 2). Between two
// spaces the range is empty.
ByteRange TextDocument::WordAround(std::int64_t offset) const {
    const std::string_view bytes = Bytes();
    const auto isBreak = [](char c) { return c == ' ' || c == '\t' || IsLineBreak(c); };
    auto from = static_cast<std::size_t>(Clamp(offset));
    auto to = from;
    while (from > 0 && !isBreak(bytes[from - 1])) --from;
    while (to < bytes.size() && !isBreak(bytes[to])) ++to;
    return {static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)};
}

// The offset must be a character's start or the end. CR LF counts as one step both ways: in
// "a\r\nb", 1 goes to 3 and 3 back to 1.
std::int64_t TextDocument::StepCharacter(std::int64_t offset, int direction) const {
    const std::string_view bytes = Bytes();
    const std::int64_t size = Size();
    const auto at = static_cast<std::size_t>(offset);
    if (direction > 0) {
        if (offset >= size) return size;
        if (bytes.substr(at, 2) == "\r\n") return offset + 2;
        return offset + DecodeAt(bytes, at).length;
    }
    if (offset <= 0) return 0;
    if (offset >= 2 && bytes.substr(at - 2, 2) == "\r\n") return offset - 2;
    return static_cast<std::int64_t>(CharacterStartBefore(bytes, at));
}

QString TextDocument::Text() const {
    QString text;
    AppendDecoded(Bytes(), text);
    return text;
}

std::string_view TextDocument::Piece(std::int64_t from, std::int64_t to) const {
    from = Clamp(from);
    // Clamped from the adjusted start, so a reversed range becomes empty: 7 to 3 in ten bytes
    // gives [7, 7).
    to = std::clamp<std::int64_t>(to, from, Size());
    return Bytes().substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

QString TextDocument::TextOf(std::int64_t from, std::int64_t to) const {
    QString text;
    AppendDecoded(Piece(from, to), text);
    return text;
}

QString TextDocument::ShownTextOf(std::int64_t from, std::int64_t to) const {
    QString text;
    AppendShown(Piece(from, to), text);
    return text;
}

std::int64_t TextDocument::CharacterOf(std::int64_t offset) const {
    return offsets_.CharacterOf(Bytes(), offset);
}

std::int64_t TextDocument::ByteOf(std::int64_t character) const {
    return offsets_.ByteOf(Bytes(), character);
}

std::int64_t TextDocument::CharacterCount() const {
    // May be less than the full count until the checkpoints come near the end, so that asking
    // never walks a whole long text.
    return offsets_.CountSoFar(Bytes());
}

}  // namespace ciarlotto_ui
