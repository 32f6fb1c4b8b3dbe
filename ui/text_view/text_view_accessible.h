#pragma once

// What screen readers see of a text box: a read-only, multi-line text object named by the caption
// of its frame, with the text interface (text by offsets and by character, word, sentence, line
// and paragraph, caret, selection, character rectangles). Offsets are UTF-16 code units of the
// text; the box answers each question from the bytes near it, not from the whole text. The text
// is told as it is drawn: a control code as its control picture, one code unit as the code
// itself, which a screen reader can name where it says nothing for the code, and which a NUL
// could not be on the accessibility bus (whose strings end at one).

#include <cstddef>

namespace ciarlotto_ui {

class TextView;

/// Makes Qt give every TextView its accessible interface. Idempotent; the first TextView calls it.
void InstallTextViewAccessibility();

/// Tells screen readers what changed in a box since they were last told: nothing while none
/// listens.
class TextViewAnnouncer {
  public:
    explicit TextViewAnnouncer(TextView* view) : view_(view) {}

    /// The characters appended since the last call; an unfinished one waits unless `final`.
    void Appended(bool final);
    /// The whole text is about to go.
    void Removed();
    /// A whole new text has come.
    void Inserted();
    /// The cursor or the selection moved.
    void CursorMoved();
    /// Appends start again from an empty text.
    void Restart() { announced_ = 0; }

  private:
    TextView* view_;
    std::size_t announced_ = 0;  // bytes of appended output screen readers have been told of
};

}  // namespace ciarlotto_ui
