#pragma once

// Turns Qt's accessibility on as a screen reader's arrival does, and records every event the
// widgets send it. Qt keeps events to itself until then, on the offscreen platform always.

#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <private/qguiapplication_p.h>
#include <QAccessible>
#include <memory>
#include <vector>

namespace testing_support {

struct RecordedEvent {
    QAccessible::Event type;
    QObject* object;
    int position = -1;  // of a text change
    QString text;       // inserted, or removed
    QVariant value;     // of a value change
};

class AccessibilityRecorder {
  public:
    AccessibilityRecorder() {
        Events().clear();
        QAccessible::installUpdateHandler(&Record);
        Platform()->setActive(true);
    }
    ~AccessibilityRecorder() {
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }
    /// The text events sent for `object`, in order.
    std::vector<RecordedEvent> TextEvents(const QObject* object) const {
        std::vector<RecordedEvent> found;
        for (const RecordedEvent& event : Events()) {
            if (event.object == object &&
                (event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved))
                found.push_back(event);
        }
        return found;
    }
    /// Every event sent for `object`, in order.
    std::vector<RecordedEvent> EventsOf(const QObject* object) const {
        std::vector<RecordedEvent> found;
        for (const RecordedEvent& event : Events()) {
            if (event.object == object) found.push_back(event);
        }
        return found;
    }
    void Clear() { Events().clear(); }

  private:
    static QPlatformAccessibility* Platform() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static std::vector<RecordedEvent>& Events() {
        static std::vector<RecordedEvent> events;
        return events;
    }
    static void Record(QAccessibleEvent* event) {
        RecordedEvent recorded{event->type(), event->object(), -1, QString(), QVariant()};
        if (event->type() == QAccessible::TextInserted) {
            auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            recorded.position = inserted->changePosition();
            recorded.text = inserted->textInserted();
        } else if (event->type() == QAccessible::TextRemoved) {
            auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            recorded.position = removed->changePosition();
            recorded.text = removed->textRemoved();
        } else if (event->type() == QAccessible::ValueChanged) {
            recorded.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        }
        Events().push_back(recorded);
    }
};

}  // namespace testing_support
