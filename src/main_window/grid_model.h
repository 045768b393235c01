// The grid's model: a read-only table over the data control's record set.
// Columns are the record source's fields, headed by their names; rows are
// located in chunks as the view scrolls (fetchMore), and a row's values are
// decoded when the view draws it. A row deleted since the reload reads
// "#Deleted" in every cell.
#pragma once

#include <QAbstractTableModel>
#include <QLocale>

namespace engine {
class DataControl;
class Keyset;
}  // namespace engine

class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr size_t kChunkRows = 256;

  GridModel(engine::DataControl& data, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Called before the view draws, so the rows drawn are read afresh and a row
  // deleted meanwhile shows as "#Deleted".
  void begin_drawing();

  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  engine::Keyset* keyset() const;

  engine::DataControl& data_;
  // Rows the view knows of; the keyset may have located more.
  size_t shown_rows_ = 0;
  QLocale locale_ = QLocale::system();
};
