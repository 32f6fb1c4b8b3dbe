#pragma once

// The dialog's drive list: a combo box that a screen reader hears by its name ("Drive") with the
// drive chosen as its value. Qt's own interface for a combo box on Linux gives the chosen item as
// its name, and expects a label beside it, which the dialog has not.

#include <QComboBox>

namespace ciarlotto_ui {

class DriveBox : public QComboBox {
    Q_OBJECT

  public:
    /// Installs the accessible interface once, for every drive box made after.
    explicit DriveBox(QWidget* parent = nullptr);
};

}  // namespace ciarlotto_ui
