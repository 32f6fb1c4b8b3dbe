#include "ui/dialog/entry_list_model.h"

#include <algorithm>

namespace ciarlotto_ui {

EntryListModel::EntryListModel(QIcon topIcon, QIcon entryIcon, QObject* parent)
    : QAbstractListModel(parent),
      topIcon_(std::move(topIcon)),
      entryIcon_(std::move(entryIcon)),
      entries_(NoEntries()) {}

EntryListModel::~EntryListModel() {
    ReleaseEntries(entries_);
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(top_.size() + entries_->size());
}

const FolderEntry& EntryListModel::At(int row) const {
    const auto at = static_cast<std::size_t>(row);
    return at < top_.size() ? top_[at] : (*entries_)[at - top_.size()];
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const bool onTop = static_cast<std::size_t>(index.row()) < top_.size();
    switch (role) {
        case Qt::DisplayRole:
            return At(index.row()).Shown;
        case Qt::DecorationRole: {
            const QIcon& icon = onTop ? topIcon_ : entryIcon_;
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case kPathRole:
            return At(index.row()).Path;
        case kIndentRole:
            return onTop ? index.row() : entryIndent_;
        default:
            return {};
    }
}

void EntryListModel::Reset(std::vector<FolderEntry> top, int entryIndent) {
    beginResetModel();
    top_ = std::move(top);
    ReleaseEntries(entries_);
    entries_ = NoEntries();
    entryIndent_ = entryIndent;
    endResetModel();
}

void EntryListModel::Grow(EntryList all) {
    if (!all || all->size() <= entries_->size()) return;
    const int first = static_cast<int>(top_.size());
    if (entries_->empty()) {
        // The first batch of a folder: shown at once, with no layout to redo.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(all->size()) - 1);
        entries_ = std::move(all);
        endInsertRows();
        return;
    }
    // Rows move down by the number of new entries that sort before them; only the few rows the
    // view holds on to are looked up, each in the new list, which holds it too.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        int row = index.row();
        if (row >= first) {
            const FolderEntry& entry = (*entries_)[static_cast<std::size_t>(row - first)];
            row = first +
                  static_cast<int>(std::lower_bound(all->begin(), all->end(), entry, EntryBefore) -
                                   all->begin());
        }
        after.append(createIndex(row, index.column()));
    }
    entries_ = std::move(all);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace ciarlotto_ui
