#pragma once

// A line that says what the window is busy with, and how far it has come, centred over a view
// while the work lasts: drawn over the view, never part of its text. A screen reader is told of
// it once, when it appears, as a notification named by what goes on; the share done is its value
// (0 to 100), told again each time it grows, as a progress bar's is.

#include <QString>
#include <QWidget>

class QAbstractScrollArea;

namespace ciarlotto_ui {

class WorkNotice : public QWidget {
    Q_OBJECT

  public:
    /// Over `view`'s viewport, hidden until Show.
    explicit WorkNotice(QAbstractScrollArea* view);

    /// Shows `spoken`, then beside it the share done in `percent` ("45 %") where it is known
    /// (0 to 100; negative while it is not); on a notice already shown only the share changes.
    void Show(const QString& spoken, int percent = -1);
    /// What a screen reader is told as the notice's name: the line without the share.
    QString Spoken() const { return spoken_; }
    /// The share done, 0 to 100, or negative while it is not known.
    int Percent() const { return percent_; }
    /// The share as drawn ("45 %"), empty while it is not known.
    QString Share() const;
    /// The line as drawn.
    QString Line() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();

    QString spoken_;
    int percent_ = -1;
};

}  // namespace ciarlotto_ui
