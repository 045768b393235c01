// What assistive technology sees of the grid: a table of the whole table's
// rows and columns, however long (Qt's own accessible table would report the
// model's window of rows), whose cells read as they are drawn, headed by the
// field names. Its children are the column headings first, then the cells
// row by row; a cell is named by its table row, wherever the model's window
// stands.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class GridModel;
class GridView;

// The child index of the cell at table row `row` (-1: the column headings).
int grid_child_index(long long row, int column, int columns);

// Makes Qt ask this file for the interface of every GridView.
void install_grid_accessibility();

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(GridView* view);
  ~GridAccessible() override;

  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int) const override { return {}; }
  int columnCount() const override;
  int rowCount() const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override;
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // The interface of the cell at `row` (-1: the heading of `column`).
  QAccessibleInterface* cell(long long row, int column) const;

 private:
  GridView* view() const;
  GridModel* model() const;
  void forget_cells();

  mutable QHash<quint64, QAccessible::Id> cells_;
};
