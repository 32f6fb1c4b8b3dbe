#pragma once

// The rows of the dialog's folder list or file list: a few fixed rows on top (the folders that
// lead to the one shown), then the entries of one folder in name order, merged in as a folder
// reader hands over the lists it has grown, while the selection and the current row stay where
// they were.

#include <QAbstractListModel>
#include <QIcon>
#include <vector>

#include "ui/dialog/folder_reader.h"

namespace ciarlotto_ui {

class EntryListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        kPathRole = Qt::UserRole,  // the full path, as a QByteArray
        kIndentRole,               // how many steps in the row is drawn, as an int
    };

    /// One of the fixed rows.
    struct TopRow {
        QString Shown;
        QByteArray Path;
    };

    /// Rows on top are drawn with `topIcon`, the entries below them with `entryIcon`.
    EntryListModel(QIcon topIcon, QIcon entryIcon, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// Starts again with `top` as the fixed rows (row i indented by i steps) and no entries; the
    /// entries will be indented by `entryIndent`. The entries dropped are freed in a few blocks,
    /// whatever their number.
    void Reset(std::vector<TopRow> top, int entryIndent);
    /// Shows `all` as the entries: the entries shown so far and more, in EntryBefore order.
    /// O(log entries) for each row the view holds on to (the selection, the current row), with
    /// one layout change, or one insertion into an empty list; the list is shared, not copied.
    void Grow(EntryList all);

  private:
    QIcon topIcon_;
    QIcon entryIcon_;
    std::vector<TopRow> top_;
    EntryList entries_;
    int entryIndent_ = 0;
};

}  // namespace ciarlotto_ui
