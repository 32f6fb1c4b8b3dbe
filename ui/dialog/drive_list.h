#pragma once

// What the dialog's drive list offers on a system without drive letters: the mounted volumes.

#include <QByteArray>
#include <QStringList>

namespace ciarlotto_ui {

/// The mount points of the mounted volumes that are ready and hold folders, "/" first, then in
/// name order. Qt's volume list leaves out the system's own file systems (/proc, /sys, /dev and
/// the like). One status call a volume.
QStringList DriveRoots();

/// The index in `roots` of the volume that holds `path`: the longest mount point that is `path`
/// or one of its parent folders; that of "/" when none is, or 0. O(roots).
int DriveHolding(const QByteArray& path, const QStringList& roots);

}  // namespace ciarlotto_ui
