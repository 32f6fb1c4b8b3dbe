/*
 * Swaps in a Qt message handler for the lifetime of a ToolkitStart: Hold queues messages, or ends
 * the process on a fatal one, and the destructor replays the queue. Queue and earlier handler are
 * static, so two objects must not overlap: the second would save Hold as the earlier handler.
 */
#include "app/toolkit_start.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/command_line.h"

namespace ciarlotto_app {

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage>& Held() {
    static std::vector<HeldMessage> held;
    return held;
}

QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

// Which display was tried, for the one line.
QByteArray Tried() {
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name)) return QByteArray(name) + "=" + qgetenv(name);
    }
    return "the -platform option";
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "ciarlotto: cannot open the window: no display could be used (%s)\n",
                     Tried().constData());
        std::_Exit(kNoDisplay);
    }
    // The category is copied because the context's pointers need not outlive this call.
    Held().push_back({type, QByteArray(context.category ? context.category : ""), text});
}

}  // namespace

ToolkitStart::ToolkitStart() {
    Previous() = qInstallMessageHandler(Hold);
}

ToolkitStart::~ToolkitStart() {
    // Restored before the replay; otherwise qt_message_output would call Hold, which appends to
    // the vector being iterated.
    qInstallMessageHandler(Previous());
    for (const HeldMessage& message : Held()) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    Held().clear();
}

}  // namespace ciarlotto_app
