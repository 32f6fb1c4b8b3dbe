/*
 * Makes the chosen drive readable as the value of the box. The first DriveBox built registers a
 * factory with Qt's accessibility support; for a DriveBox that factory returns an interface which
 * answers a value query with the current item's text.
 */
#include "ui/dialog/drive_box.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ciarlotto_ui {

namespace {

class DriveBoxAccessible : public QAccessibleWidget {
  public:
    explicit DriveBoxAccessible(DriveBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        if (kind == QAccessible::Value) return box->currentText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* DriveBoxInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("ciarlotto_ui::DriveBox")) {
        if (auto* box = qobject_cast<DriveBox*>(object)) return new DriveBoxAccessible(box);
    }
    // Null leaves the object to the other factories, so other widgets keep their own interfaces.
    return nullptr;
}

}  // namespace

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent) {
    // The initializer of a static local runs once, so later boxes do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(DriveBoxInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace ciarlotto_ui
