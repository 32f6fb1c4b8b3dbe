#pragma once

// A one-line box for a count, right-aligned: read-only for the counts the window shows, editable
// for the one the user gives.

#include <QLineEdit>

namespace ciarlotto_ui {

class CountBox : public QLineEdit {
    Q_OBJECT

  public:
    CountBox(const QString& text, bool editable, QWidget* parent);

    /// Where the character at `offset` is drawn, in the box's coordinates, for screen readers.
    /// O(length).
    QRect CharacterRect(int offset) const;
};

}  // namespace ciarlotto_ui
