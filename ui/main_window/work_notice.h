#pragma once

// A line that says what the window is busy with, centred over a view while the work lasts:
// drawn over the view, never part of its text, and told to a screen reader once, when it
// appears, as a notification. What changes as the work goes (the share done) is drawn, not told
// again.

#include <QString>
#include <QWidget>

class QAbstractScrollArea;

namespace ciarlotto_ui {

class WorkNotice : public QWidget {
    Q_OBJECT

  public:
    /// Over `view`'s viewport, hidden until Show.
    explicit WorkNotice(QAbstractScrollArea* view);

    /// Shows `spoken`, then `shown` beside it ("45 %"); on a notice already shown only the
    /// drawing changes.
    void Show(const QString& spoken, const QString& shown = QString());
    /// What a screen reader is told: the line without what changes.
    QString Spoken() const { return spoken_; }
    /// The line as drawn.
    QString Line() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();

    QString spoken_, shown_;
};

}  // namespace ciarlotto_ui
