#pragma once

// What screen readers see of a text box: a read-only, multi-line text object named by the caption
// of its frame, with the text interface (text by offsets and by character, word, sentence, line
// and paragraph, caret, selection, character rectangles). Offsets are UTF-16 code units of the
// text as shown; the box answers each question from the bytes near it, not from the whole text.

namespace ciarlotto_ui {

/// Makes Qt give every TextView its accessible interface. Idempotent; the first TextView calls it.
void InstallTextViewAccessibility();

}  // namespace ciarlotto_ui
