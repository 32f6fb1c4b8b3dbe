#pragma once

// The cursor and selection of a text box over its document, and every move a stock read-only
// box makes with its keys: by character (as shown, so that Left and Right turn on a line that
// runs right to left), by word, by line, by page, to a line's ends and the text's. Every move
// and selection goes through here, within the text, and Changed() tells the box (to repaint, to
// tell a screen reader, to offer the selection) once for each change.

#include <QObject>
#include <cstdint>

#include "ui/text_view/document/selection.h"
#include "ui/text_view/document/text_document.h"
#include "ui/text_view/shown_lines.h"

namespace ciarlotto_ui {

class TextCursor : public QObject {
    Q_OBJECT

  public:
    /// The moves of the keys, named as QTextCursor names those it has.
    enum class Move {
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        PageUp,
        PageDown,
        StartOfLine,
        EndOfLine,
        Start,
        End,
    };

    TextCursor(const TextDocument& document, const ShownLines& lines, QObject* parent = nullptr);

    const Selection& Current() const { return selection_; }
    std::int64_t Position() const { return selection_.cursor; }

    /// Puts the cursor at byte `offset`, keeping the anchor when `extend`.
    void MoveTo(std::int64_t offset, bool extend);
    /// Moves the cursor as `move` does, a page being `page` lines; keeps the anchor when `extend`.
    void Go(Move move, bool extend, int page = 1) { MoveTo(Target(move, page), extend); }
    /// Where `move` takes the cursor from where it is.
    std::int64_t Target(Move move, int page = 1) const;
    /// Puts the selection on bytes [anchor, cursor) (or the other way round), within the text.
    void Select(std::int64_t anchor, std::int64_t cursor);
    void Select(ByteRange range) { Select(range.first, range.second); }
    void SelectAll();
    /// Back to the start with nothing selected, for a text replaced or emptied; tells no one.
    void Reset() { selection_ = {}; }

    /// The column (in cells from the left edge) where the character at byte `offset` starts.
    int ColumnOf(std::int64_t offset) const;
    /// The place on `line` nearest to `column`, as a move up or down lands there.
    std::int64_t OffsetAt(std::size_t line, qreal column) const;

  signals:
    void Changed();

  private:
    void Set(Selection selection);
    // The place `by` lines up (negative) or down, at the column the cursor is at.
    std::int64_t LineMoved(std::int64_t by) const;
    // The start of the word after the cursor (`direction` 1) or of the one it is in or after
    // (-1), as Qt's text cursor goes from word to word; a line break is a step of its own.
    std::int64_t WordStep(int direction) const;

    const TextDocument& document_;
    const ShownLines& lines_;
    Selection selection_;
};

}  // namespace ciarlotto_ui
