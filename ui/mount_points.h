#pragma once

#include <QStringList>

namespace ciarlotto_ui {

/// The mount points of the mounted file systems that hold files (not /proc, /sys and the like),
/// "/" first, then in name order. Reads /proc/self/mounts.
QStringList MountPoints();

/// The mount point in `mounts` that holds `path`: the longest that is a prefix of it.
QString MountPointOf(const QString& path, const QStringList& mounts);

}  // namespace ciarlotto_ui
