/*
 * Keeps a selection's anchor and cursor inside the document: the moves here all end in Set, which
 * clamps both ends and signals only a real change.
 */
#include "ui/text_view/text_cursor.h"

namespace ciarlotto_ui {

TextCursor::TextCursor(const TextDocument& document, QObject* parent)
    : QObject(parent), document_(document) {}

void TextCursor::Set(Selection selection) {
    selection.anchor = document_.Clamp(selection.anchor);
    selection.cursor = document_.Clamp(selection.cursor);
    // Compared after clamping, so Select(0, 500) on a text of 100 bytes already selected whole
    // sends no signal.
    if (selection.anchor == selection_.anchor && selection.cursor == selection_.cursor) return;
    selection_ = selection;
    emit Changed();
}

void TextCursor::MoveTo(std::int64_t offset, bool extend) {
    Selection moved = selection_;
    moved.MoveTo(offset, extend);
    Set(moved);
}

void TextCursor::Step(int direction, bool extend) {
    MoveTo(document_.StepCharacter(selection_.cursor, direction), extend);
}

void TextCursor::Select(std::int64_t anchor, std::int64_t cursor) {
    Set({anchor, cursor});
}

void TextCursor::SelectAll() {
    Select(0, document_.Size());
}

}  // namespace ciarlotto_ui
