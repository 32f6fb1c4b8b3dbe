#pragma once

// The cursor and selection of a text box over its document: every move and selection goes
// through here, within the text, and Changed() tells the box (to repaint, to tell a screen
// reader, to offer the selection) once for each change.

#include <QObject>
#include <cstdint>

#include "ui/text_view/document/selection.h"
#include "ui/text_view/document/text_document.h"

namespace ciarlotto_ui {

class TextCursor : public QObject {
    Q_OBJECT

  public:
    explicit TextCursor(const TextDocument& document, QObject* parent = nullptr);

    const Selection& Current() const { return selection_; }
    std::int64_t Position() const { return selection_.cursor; }

    /// Puts the cursor at byte `offset`, keeping the anchor when `extend`.
    void MoveTo(std::int64_t offset, bool extend);
    /// One character on (`direction` 1) or back (-1).
    void Step(int direction, bool extend);
    /// Puts the selection on bytes [anchor, cursor) (or the other way round), within the text.
    void Select(std::int64_t anchor, std::int64_t cursor);
    void Select(ByteRange range) { Select(range.first, range.second); }
    void SelectAll();
    /// Back to the start with nothing selected, for a text replaced or emptied; tells no one.
    void Reset() { selection_ = {}; }

  signals:
    void Changed();

  private:
    void Set(Selection selection);

    const TextDocument& document_;
    Selection selection_;
};

}  // namespace ciarlotto_ui
