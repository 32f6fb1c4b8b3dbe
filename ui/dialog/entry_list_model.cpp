#include "ui/dialog/entry_list_model.h"

#include <algorithm>

namespace ciarlotto_ui {

namespace {

// Where `entry` stands in `list`: the number of its entries that sort before it. O(log list).
std::size_t Place(const FolderEntries& list, const FolderEntry& entry) {
    std::size_t low = 0;
    std::size_t high = list.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (EntryBefore(list[middle], entry)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

EntryListModel::EntryListModel(QIcon topIcon, QIcon entryIcon, QObject* parent)
    : QAbstractListModel(parent),
      topIcon_(std::move(topIcon)),
      entryIcon_(std::move(entryIcon)),
      entries_(std::make_shared<const FolderEntries>()) {}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(top_.size() + entries_->size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const bool onTop = row < top_.size();
    switch (role) {
        case Qt::DisplayRole:
            return onTop ? top_[row].Shown : entries_->Shown(row - top_.size());
        case Qt::DecorationRole: {
            const QIcon& icon = onTop ? topIcon_ : entryIcon_;
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case kPathRole:
            return onTop ? top_[row].Path : entries_->Path(row - top_.size());
        case kIndentRole:
            return onTop ? index.row() : entryIndent_;
        default:
            return {};
    }
}

void EntryListModel::Reset(std::vector<TopRow> top, int entryIndent) {
    beginResetModel();
    top_ = std::move(top);
    entries_ = std::make_shared<const FolderEntries>();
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
            row = first +
                  static_cast<int>(Place(*all, (*entries_)[static_cast<std::size_t>(row - first)]));
        }
        after.append(createIndex(row, index.column()));
    }
    entries_ = std::move(all);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace ciarlotto_ui
