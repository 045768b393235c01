// The grid's model: a read-only table over the data control's record set.
// Columns are the record source's fields, headed by their names; the keyset
// counted the table's rows at the reload, and a row's values are decoded only
// when the view draws it. A row deleted since the reload reads "#Deleted" in
// every cell. No exception gets back into Qt from here: a cell that cannot be
// read says so.
//
// A table of up to kWindowRows rows is the model's rows one for one. A longer
// table is shown through a window of kWindowRows consecutive rows that the
// view moves along it (model row r is table row window_start() + r): Qt's view
// keeps 8 to 16 bytes for every row of its model, which for a table of
// millions would outweigh everything else the grid holds.
#pragma once

#include <cstddef>

#include <QAbstractTableModel>
#include <QLocale>

namespace engine {
class DataControl;
class Keyset;
}  // namespace engine

class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kWindowRows = 32768;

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

  // The rows of the table shown (the model's rows are a window of them).
  size_t table_rows() const { return table_rows_; }
  bool windowed() const { return table_rows_ > static_cast<size_t>(rows_); }
  // The table row of model row 0.
  size_t window_start() const { return start_; }
  // Moves the window, if it must, so that it holds table rows first..last
  // (clamped to the table), centred on them; every cell then reports a change.
  // True when it moved.
  bool hold_rows(size_t first, size_t last);

 private:
  engine::Keyset* keyset() const;
  QVariant cell(const QModelIndex& index, int role) const;

  engine::DataControl& data_;
  int rows_ = 0;  // in the window
  int columns_ = 0;
  size_t table_rows_ = 0;
  size_t start_ = 0;
  QLocale locale_ = QLocale::system();
};
