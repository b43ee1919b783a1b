// A table of the report for a QTableView: its cells are made as the view shows them, so that a
// file of a hundred thousand phases costs the rows on the screen, not a widget a cell.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

namespace zch {

class TableModel : public QAbstractTableModel {
 public:
  using Cell = std::function<QString(int row, int column)>;

  explicit TableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  // rows rows under heads; cell gives a cell's text; the columns from textColumns on are
  // figures, aligned right.
  void Reset(int rows, const QStringList& heads, int textColumns, Cell cell);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  int rows_ = 0;
  QStringList heads_;
  int textColumns_ = 0;
  Cell cell_;
};

}  // namespace zch
