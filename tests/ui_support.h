#pragma once

// Helpers for driving the real windows: files in a temporary folder, and answers to message boxes.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace testing_support {

/// Processes events until `condition` holds or `timeoutMs` have passed; whether it held. Qt's
/// QTRY_ macros report to Qt's own test runner, which these GoogleTest tests do not have, and
/// pass silently: a test waits with this and checks what it gives.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);  // posted and deferred events, deletions among them, are handled
    }
    return true;
}

inline QString WriteFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Closes every message box that opens while it lives, keeping their texts.
class MessageBoxCatcher {
  public:
    MessageBoxCatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts_.append(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    const QStringList& Texts() const { return texts_; }

  private:
    QTimer timer_;
    QStringList texts_;
};

}  // namespace testing_support
