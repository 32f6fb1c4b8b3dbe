#pragma once

// Draws each row of a list moved in by the steps its model gives (EntryListModel::kIndentRole),
// so that the names themselves stay bare and typing a name's first letters finds it.

#include <QStyledItemDelegate>

namespace ciarlotto_ui {

class IndentDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    static int Indent(const QStyleOptionViewItem& option, const QModelIndex& index);
};

}  // namespace ciarlotto_ui
