// DBGrid1's look and keys: a read-only table view with a cyan background, no
// record selectors, whole-row highlight, dark grey row dividers, one heading
// line of field names (elided with "…" when the column is narrower); arrow
// keys move the current cell and Tab leaves the grid. When a table is shown,
// each column starts wide enough for its heading and the values of the first
// and the last screen, up to kMaxStartWidth pixels.
#pragma once

#include <QStringListModel>
#include <QTableView>

class GridView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kMaxStartWidth = 300;

  explicit GridView(QWidget* parent = nullptr);
  void setModel(QAbstractItemModel* model) override;
  // The heading of column `section` as it is drawn at the column's width.
  QString shown_heading(int section) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fresh_row_header();
  void attach_row_header();
  void fit_columns();

  QStringListModel no_rows_;  // the row header's model while a table loads
};
