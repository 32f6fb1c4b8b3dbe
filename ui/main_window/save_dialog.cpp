#include "ui/main_window/save_dialog.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QSettings>

namespace ciarlotto_ui {

namespace {

class NameOnlyIcons : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Folder");
        return QMimeDatabase()
            .mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension)
            .comment();
    }
};

// The toolkit's file dialog writes its history, sidebar and last folder into the user's
// QtProject.conf whenever one is destroyed, and offers no way to stop it; this program keeps no
// state. The user's settings of that kind are sought where no file can ever be made (a path
// through /dev/null is no folder, even for root), so that nothing is read from there and the
// write fails quietly. The program itself has no settings.
void KeepNoDialogHistory() {
    static const bool redirected = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)redirected;
}

}  // namespace

QFileDialog* NewSaveDialog(QWidget* parent, const QString& folder) {
    KeepNoDialogHistory();
    auto* dialog = new QFileDialog(parent, "Save Text File", folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    auto* icons = new NameOnlyIcons;
    dialog->setIconProvider(icons);
    QObject::connect(dialog, &QObject::destroyed, [icons] { delete icons; });
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({"Text files (*.txt)", "All files (*)"});
    dialog->setDefaultSuffix("txt");
    return dialog;
}

}  // namespace ciarlotto_ui
