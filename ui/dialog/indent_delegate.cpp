#include "ui/dialog/indent_delegate.h"

#include "ui/dialog/entry_list_model.h"

namespace ciarlotto_ui {

int IndentDelegate::Indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Half a line a step: a path ten folders deep still leaves room for the names.
    return index.data(EntryListModel::kIndentRole).toInt() * (option.fontMetrics.height() / 2);
}

void IndentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QStyleOptionViewItem moved(option);
    moved.rect.setLeft(moved.rect.left() + Indent(option, index));
    QStyledItemDelegate::paint(painter, moved, index);
}

QSize IndentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(option, index), 0);
}

}  // namespace ciarlotto_ui
