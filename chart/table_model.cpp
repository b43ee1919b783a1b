/*
 * Serves a QTableView from a row count, headers and a cell callback, which Reset swaps in between
 * beginResetModel and endResetModel so attached views drop what they held. The callback makes a
 * cell's text only when a view asks for a displayed cell.
 */
#include "chart/table_model.h"

namespace zch {

void TableModel::Reset(int rows, const QStringList& heads, int textColumns, Cell cell) {
  beginResetModel();
  rows_ = rows;
  heads_ = heads;
  textColumns_ = textColumns;
  cell_ = std::move(cell);
  endResetModel();
}

// Flat: only the root has rows.
int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(heads_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // Indexes outside rows_ by heads_ never reach cell_.
  if (!index.isValid() || index.row() >= rows_ || index.column() >= heads_.size()) return {};
  if (role == Qt::DisplayRole) return cell_(index.row(), index.column());
  if (role == Qt::TextAlignmentRole && index.column() >= textColumns_) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  }
  return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < heads_.size()) return heads_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace zch
