// DBGrid1's look and keys: a read-only table view with a cyan background, no
// record selectors, whole-row highlight, dark grey row dividers, one heading
// line of field names; arrow keys move the current cell and Tab leaves the grid.
#pragma once

#include <QTableView>

class GridView : public QTableView {
  Q_OBJECT

 public:
  explicit GridView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
