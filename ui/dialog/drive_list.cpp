/*
 * Lists the mounted folders as drives and finds which of them a path lies under.
 */
#include "ui/dialog/drive_list.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace ciarlotto_ui {

QStringList DriveRoots() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // A file bind-mounted over another (as containers do with /etc/hosts) is no drive.
        if (!volume.isValid() || !volume.isReady() || !QFileInfo(volume.rootPath()).isDir()) {
            continue;
        }
        // One mount point can be listed twice, when a volume is mounted over another.
        if (!roots.contains(volume.rootPath())) roots.append(volume.rootPath());
    }
    if (!roots.contains("/")) roots.append("/");
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        // Comparing "/" with itself must give false, since std::sort needs a strict order.
        if (a == "/" || b == "/") return a == "/" && b != "/";
        return a < b;
    });
    return roots;
}

int DriveHolding(const QByteArray& path, const QStringList& roots) {
    int best = std::max(0, static_cast<int>(roots.indexOf("/")));
    qsizetype bestLength = 0;
    for (int i = 0; i < roots.size(); ++i) {
        const QByteArray root = QFile::encodeName(roots[i]);
        // The added slash keeps "/mnt/a" from holding "/mnt/ab/x". "/" is tested by itself,
        // because "//" would begin no ordinary path.
        const bool holds = root == "/" || path == root || path.startsWith(root + "/");
        // For "/home/x" with roots "/" and "/home", length 1 is beaten by length 5, so "/home"
        // wins.
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

}  // namespace ciarlotto_ui
