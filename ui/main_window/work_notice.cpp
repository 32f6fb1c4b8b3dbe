#include "ui/main_window/work_notice.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

namespace ciarlotto_ui {

namespace {

class WorkNoticeAccessible : public QAccessibleWidget {
  public:
    explicit WorkNoticeAccessible(WorkNotice* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<WorkNotice*>(widget())->Spoken();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* WorkNoticeFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(WorkNotice::staticMetaObject.className())) return nullptr;
    auto* notice = qobject_cast<WorkNotice*>(object);
    return notice ? new WorkNoticeAccessible(notice) : nullptr;
}

}  // namespace

WorkNotice::WorkNotice(QAbstractScrollArea* view) : QWidget(view->viewport()) {
    static const bool installed = (QAccessible::installFactory(WorkNoticeFactory), true);
    (void)installed;
    // The text below stays the user's to select and scroll.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    parentWidget()->installEventFilter(this);
}

QString WorkNotice::Line() const {
    return shown_.isEmpty() ? spoken_ : spoken_ + QLatin1Char(' ') + shown_;
}

void WorkNotice::Show(const QString& spoken, const QString& shown) {
    const bool told = isVisible() && spoken == spoken_;
    if (!told && isVisible()) hide();  // a new line is a new notice
    spoken_ = spoken;
    shown_ = shown;
    Place();
    update();
    if (!told) {
        show();
        raise();
    }
}

void WorkNotice::Place() {
    // As wide as the longest line it will show, so that it does not move as the share grows.
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(spoken_ + QStringLiteral(" 100 %")) +
                      2 * metrics.averageCharWidth();
    const int height = metrics.height() + metrics.height() / 2;
    const QRect area = parentWidget()->rect();
    setGeometry(QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height)
                    .intersected(area));
}

bool WorkNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
    return QWidget::eventFilter(watched, event);
}

void WorkNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Over the view's own colours, so that it stands out from any text behind it.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, Line());
}

}  // namespace ciarlotto_ui
