// The grid's model: a read-only table over the data control's record set.
// Columns are the record source's fields, headed by their names; every row of
// the table is there from the first screen (the keyset counted them at the
// reload), and a row's values are decoded only when the view draws it. A row
// deleted since the reload reads "#Deleted" in every cell. No exception gets
// back into Qt from here: a cell that cannot be read says so.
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
  GridModel(engine::DataControl& data, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Called before the view draws, so the rows drawn are read afresh and a row
  // deleted meanwhile shows as "#Deleted". True when the file had changed
  // since the last pass: what the view shows elsewhere is then out of date.
  bool begin_drawing();
  // Lets other processes write again once the pass is drawn.
  void end_drawing();

 private:
  engine::Keyset* keyset() const;
  QVariant cell(const QModelIndex& index, int role) const;

  engine::DataControl& data_;
  int rows_ = 0;
  int columns_ = 0;
  QLocale locale_ = QLocale::system();
};
