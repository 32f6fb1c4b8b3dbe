/*
 * Draws a short line centred over a scroll area's viewport and reports it to assistive technology.
 * Show stores the text and the share, places the widget, then either makes it appear or announces
 * a changed value. Painting and the accessible interface read those same two fields, so what is
 * seen and what is spoken agree. The first notice constructed also registers the factory through
 * which Qt gets that interface.
 */
#include "ui/main_window/work_notice.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace ciarlotto_ui {

namespace {

class WorkNoticeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit WorkNoticeAccessible(WorkNotice* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return Notice()->Spoken();
        if (t == QAccessible::Value) return Notice()->Share();
        return QAccessibleWidget::text(t);
    }

    // Without this cast Qt would not find the value methods, and the share could not be read as a
    // number.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The share done, read only.
    QVariant currentValue() const override { return std::max(Notice()->Percent(), 0); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    WorkNotice* Notice() const { return static_cast<WorkNotice*>(widget()); }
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
    // Keyboard focus stays where it was when the notice appears.
    setFocusPolicy(Qt::NoFocus);
    hide();
    // A child widget gets no event of its own when its parent is resized, so the viewport's events
    // are watched to keep the notice centred.
    parentWidget()->installEventFilter(this);
}

QString WorkNotice::Share() const {
    return percent_ < 0 ? QString() : QString("%1 %").arg(percent_);
}

QString WorkNotice::Line() const {
    return percent_ < 0 ? spoken_ : spoken_ + QLatin1Char(' ') + Share();
}

void WorkNotice::Show(const QString& spoken, int percent) {
    // Compared before the fields are overwritten below. The same text on a visible notice is an
    // update; anything else is a new appearance.
    const bool told = isVisible() && spoken == spoken_;
    // Calling show() on a visible widget does nothing, so it is hidden first for the new text to
    // count as appearing.
    if (!told && isVisible()) hide();  // a new line is a new notice
    const bool grown = told && percent != percent_;
    spoken_ = spoken;
    percent_ = std::min(percent, 100);
    Place();
    update();
    if (!told) {
        show();
        raise();
    } else if (grown) {
        // An unknown share is told as 0, as currentValue does, since the range starts there.
        QAccessibleValueChangeEvent event(this, std::max(percent_, 0));
        QAccessible::updateAccessibility(&event);
    }
}

void WorkNotice::Place() {
    // As wide as the longest line it will show, so that it does not move as the share grows.
    const QFontMetrics metrics(font());
    // Half of the two extra characters falls on each side of the centred text.
    const int width = metrics.horizontalAdvance(spoken_ + QStringLiteral(" 100 %")) +
                      2 * metrics.averageCharWidth();
    // One and a half text lines: a height of 16 gives 24.
    const int height = metrics.height() + metrics.height() / 2;
    const QRect area = parentWidget()->rect();
    // Cut to the viewport, so in a small view the notice shrinks instead of reaching outside.
    setGeometry(QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height)
                    .intersected(area));
}

bool WorkNotice::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the base class result is passed on, so the viewport still
    // handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
    return QWidget::eventFilter(watched, event);
}

void WorkNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Over the view's own colours, so that it stands out from any text behind it.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom edges, so it
    // is shrunk by one to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, Line());
}

}  // namespace ciarlotto_ui
