/*
 * Lists the mounted file systems from the kernel's table, leaving out the types named in
 * IsVirtual, and finds which mount point a path lies under.
 */
#include "ui/mount_points.h"

#include <QFile>
#include <QSet>
#include <QTextStream>
#include <algorithm>

namespace ciarlotto_ui {

namespace {

bool IsVirtual(const QString& type) {
    static const QSet<QString> kVirtual = {
        "proc",        "sysfs",   "devpts",     "cgroup",  "cgroup2",  "securityfs", "pstore",
        "debugfs",     "tracefs", "configfs",   "fusectl", "mqueue",   "hugetlbfs",  "bpf",
        "binfmt_misc", "autofs",  "rpc_pipefs", "nsfs",    "efivarfs", "devtmpfs",   "selinuxfs"};
    return kVirtual.contains(type);
}

// /proc/self/mounts writes spaces, tabs, newlines and backslashes in octal escapes.
QString Unescaped(const QString& field) {
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three octal digits after a backslash make one character: \040 is 32, a space. A
        // backslash without three valid digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(QChar(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

}  // namespace

QStringList MountPoints() {
    QStringList mounts;
    QFile file("/proc/self/mounts");
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
            const QStringList fields = line.split(' ');
            // The second field is the mount point, the third the type. Splitting comes before
            // unescaping, or a space in a name would break the fields apart.
            if (fields.size() < 3 || IsVirtual(fields[2])) continue;
            const QString point = Unescaped(fields[1]);
            if (!mounts.contains(point)) mounts.append(point);
        }
    }
    // Holds even if the table could not be opened, so the list is never empty.
    if (!mounts.contains("/")) mounts.append("/");
    std::sort(mounts.begin(), mounts.end(), [](const QString& a, const QString& b) {
        // False for two equal entries, as std::sort requires of its comparison.
        if (a == "/" || b == "/") return a == "/" && b != "/";
        return a < b;
    });
    return mounts;
}

QString MountPointOf(const QString& path, const QStringList& mounts) {
    QString best = "/";
    for (const QString& mount : mounts) {
        // The added slash keeps /home from holding /homework; "/" needs its own test because "//"
        // would match no ordinary path.
        const bool holds = path == mount || mount == "/" || path.startsWith(mount + "/");
        if (holds && mount.size() > best.size()) best = mount;
    }
    return best;
}

}  // namespace ciarlotto_ui
