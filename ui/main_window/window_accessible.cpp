/*
 * Gives Qt its own accessibility objects for the main window, for read-only count boxes and for
 * drop-down lists inside the main window. Qt calls WindowFactory with a class name and an object;
 * a match yields an interface, and null leaves the object to Qt. The interfaces keep no state:
 * they read each answer from the widget when asked, so nothing has to be kept in step.
 * Installation must come before Qt first asks for one of these widgets, because it caches the
 * interface it gets.
 */
#include "ui/main_window/window_accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

#include "ui/main_window/count_box.h"
#include "ui/main_window/main_window.h"

namespace ciarlotto_ui {

namespace {

// The text interface of a count box that only shows a count: read, select and copy.
class ReadOnlyCountAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ReadOnlyCountAccessible(CountBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    // Starts from the stock state, so that focus, visibility and the like still come through.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Box()->text();
        return QAccessibleWidget::text(kind);
    }

    // Assistive technology reaches the text methods through this cast alone. The static_cast
    // matters: the text interface is the second base class, at another address than the object
    // itself, and the caller gets a bare void pointer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The box has at most one selection, so index 0 is the one valid index. For another index, or
    // with nothing selected, both ends come back as 0.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !Box()->hasSelectedText()) return;
        *start = Box()->selectionStart();
        *end = Box()->selectionEnd();
    }
    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) Box()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // The interface speaks of start and end, the box of start and length: 2 to 5 becomes a
        // selection of 3 characters from 2.
        if (index == 0) Box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int position) override { Box()->setCursorPosition(position); }
    // The character at `end` is left out: 1 to 3 of "1234" gives "23".
    QString text(int start, int end) const override {
        return Box()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Box()->text().size()); }
    // Accessibility works in screen coordinates, the box in its own; offsetAtPoint below makes the
    // opposite conversion.
    QRect characterRect(int offset) const override {
        const QRect at = Box()->CharacterRect(offset);
        return QRect(Box()->mapToGlobal(at.topLeft()), at.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inside = Box()->mapFromGlobal(point);
        return Box()->rect().contains(inside) ? Box()->cursorPositionAt(inside) : -1;
    }
    void scrollToSubstring(int, int) override {}  // a count fits its box
    // Reports an empty run at `offset` without attributes, since the count has no formatting to
    // tell of.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }

  private:
    // The cast holds because the constructor takes nothing but a CountBox.
    CountBox* Box() const { return static_cast<CountBox*>(widget()); }
};

// The depth box, named by what it holds: on Linux the stock interface names a drop-down list by
// its current text ("4"). Its children, actions and states are the stock ones.
class NamedComboAccessible : public QAccessibleWidget {
  public:
    explicit NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The current text is the value, and also the name as long as no accessible name has been set.
    // Once one is set, the base class supplies it as the name.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value ||
            (kind == QAccessible::Name && Box()->accessibleName().isEmpty()))
            return Box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Read from the popup list itself, so that expanded and collapsed cannot contradict each
        // other.
        state.expanded = Box()->view()->isVisible();
        state.collapsed = !state.expanded;
        state.editable = Box()->isEditable();
        return state;
    }

    // childCount, child and indexOfChild must keep to one numbering: 0 is the popup list, 1 the
    // line edit, which exists only while the box is editable.
    int childCount() const override { return Box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
        if (index == 1 && Box()->lineEdit()) {
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        }
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child->object() == Box()->view()) return 0;
        if (Box()->lineEdit() && child->object() == Box()->lineEdit()) return 1;
        return -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Both names put in front by actionNames open the list; other actions go to the base class,
    // which supplied them.
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            Box()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// Qt asks with the object's own class name first, then with those of its base classes until
// something answers, so a subclass can be matched here too. The static casts rest on that: a
// matching name means that the object is of that class.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Main::staticMetaObject.className())) {
        // A top-level widget is a nameless filler by default; a main window is a frame.
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (className == QLatin1String(CountBox::staticMetaObject.className())) {
        auto* box = static_cast<CountBox*>(object);
        // Decided once, when the interface is made, so the box has to be read-only by then. An
        // editable box falls through to the stock interface.
        if (box->isReadOnly()) return new ReadOnlyCountAccessible(box);
    }
    if (className == QLatin1String(QComboBox::staticMetaObject.className())) {
        auto* box = static_cast<QComboBox*>(object);
        // Drop-down lists in other windows, dialogs among them, keep the stock interface.
        if (qobject_cast<Main*>(box->window())) return new NamedComboAccessible(box);
    }
    return nullptr;  // the stock interface
}

}  // namespace

void InstallWindowAccessibility() {
    // The factory is registered as a side effect of initialising the static, which the language
    // does once however often this function is called.
    static const bool installed = (QAccessible::installFactory(WindowFactory), true);
    (void)installed;
}

}  // namespace ciarlotto_ui
