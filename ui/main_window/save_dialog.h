#pragma once

// The standard dialog in which the generated text is given a file name.

#include <QFileDialog>
#include <QString>
#include <QWidget>

namespace ciarlotto_ui {

/// A non-modal "Save Text File" dialog at `folder`, deleted when closed. Its icons and file types
/// come from names alone: Qt's own look at a file's first bytes blocks for good on a file that
/// never answers a read (/proc/kmsg), and would freeze the window with it. Neither it nor any
/// file dialog after it keeps a history: nothing is written when it is gone.
QFileDialog* NewSaveDialog(QWidget* parent, const QString& folder);

}  // namespace ciarlotto_ui
