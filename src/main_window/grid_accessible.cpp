/*
 * Presents the grid to assistive technology as a table that covers every row of the database
 * table, not just the window of rows the model holds at the moment. Qt asks the factory for an
 * interface to a GridView and gets a GridAccessible, which makes a GridCell when one is first
 * requested. Cells are numbered by table row, with -1 for the headings; window_start() is added to
 * go from a model row to a table row and subtracted to go back. The cells' ids are kept in cells_,
 * so repeated requests give the same object until the model changes or the grid's interface is
 * destroyed.
 */
#include "main_window/grid_accessible.h"

#include <algorithm>
#include <climits>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include "main_window/grid_model.h"
#include "main_window/grid_view.h"

namespace {

// Qt's table interface counts in int while table rows are wider: a row past INT_MAX is reported as
// INT_MAX, and a heading's -1 as 0.
int clamp_int(long long n) { return static_cast<int>(std::clamp<long long>(n, 0, INT_MAX)); }

// Adding 1 gives the headings row 0, so nothing negative is shifted. The low 16 bits hold the
// column: row 2, column 3 gives (3 << 16) | 3 = 196611. Keys stay distinct as long as columns are
// below 65536.
quint64 cell_key(long long row, int column) {
  return (static_cast<quint64>(row + 1) << 16) | static_cast<quint64>(column & 0xFFFF);
}

// One cell, or the heading of a column (row -1), by its table row. It asks
// the grid for everything each time, so it never goes stale as the model's
// window moves.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCell(GridView* view, long long row, int column) : view_(view), row_(row), column_(column) {}

  // Checked against the model on each call, because a client may hold a cell after the table has
  // shrunk or the view has gone. A heading needs only its column to exist.
  bool isValid() const override {
    const GridModel* m = model();
    return m && column_ < m->columnCount() && (row_ < 0 || static_cast<size_t>(row_) < m->table_rows());
  }
  // With no QObject behind it, a cell can be reached only through the id under which
  // GridAccessible::cell registers it.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return table() ? table()->window() : nullptr; }
  QAccessibleInterface* parent() const override { return table(); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    if (row_ < 0) return model()->headerData(column_, Qt::Horizontal, Qt::DisplayRole).toString();
    // table_data takes a table row, so a cell has its text even while the model's window is
    // elsewhere.
    return model()->table_data(static_cast<size_t>(row_), column_, Qt::DisplayRole).toString();
  }

  QRect rect() const override {
    const QModelIndex index = in_window();
    if (!view_ || !isValid()) return {};
    if (row_ < 0) {
      const QHeaderView* header = view_->horizontalHeader();
      const QRect r(header->sectionViewportPosition(column_), 0, header->sectionSize(column_), header->height());
      return QRect(header->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // A row outside the window has no place on screen; the empty rectangle makes state() report
    // the cell as invisible.
    if (!index.isValid()) return {};
    const QRect r = view_->visualRect(index);
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    if (!isValid()) return s;
    // Headings are drawn in the header's own viewport, so they are tested for being on screen
    // against that one.
    const QWidget* area = row_ < 0 ? view_->horizontalHeader()->viewport() : view_->viewport();
    const QRect shown = rect();
    s.invisible = shown.isEmpty();
    s.offscreen = !shown.intersects(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
    if (row_ < 0) return s;
    s.selectable = true;
    s.focusable = true;
    s.selected = isSelected();
    s.focused = view_->hasFocus() && view_->current_table_row() == row_ && view_->current_table_column() == column_;
    const QVariant check = model()->table_data(static_cast<size_t>(row_), column_, Qt::CheckStateRole);
    if (check.isValid()) {
      s.checkable = true;
      s.checked = check.toInt() == Qt::Checked;
    }
    return s;
  }

  // The cast matters: with two base classes, the void pointer must hold the address of the
  // table-cell part, not of the whole object.
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override {
    const QModelIndex index = in_window();
    return index.isValid() && view_->selectionModel() && view_->selectionModel()->isRowSelected(index.row(), {});
  }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return clamp_int(row_); }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // Relies on grid_factory having made the view's interface, so install_grid_accessibility must
    // run before that interface is first asked for.
    auto* t = static_cast<GridAccessible*>(table());
    QAccessibleInterface* heading = t && row_ >= 0 ? t->cell(-1, column_) : nullptr;
    return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
  }
  QAccessibleInterface* table() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }

 private:
  GridModel* model() const { return view_ ? qobject_cast<GridModel*>(view_->model()) : nullptr; }
  // The model's index of the cell while the window holds its row.
  QModelIndex in_window() const {
    const GridModel* m = model();
    if (!m || row_ < 0) return {};
    // With the window starting at 500, table row 520 is model row 20, while row 499 gives -1 and
    // so an invalid index.
    const long long r = row_ - static_cast<long long>(m->window_start());
    return r >= 0 && r < m->rowCount() ? m->index(static_cast<int>(r), column_) : QModelIndex();
  }

  // Becomes null when the view is destroyed, which turns a cell that outlives it invalid instead
  // of leaving it a dangling pointer.
  QPointer<GridView> view_;
  long long row_;
  int column_;
};

QAccessibleInterface* grid_factory(const QString& class_name, QObject* object) {
  // The name is the meta-object's class name, so renaming GridView means changing it here. Null
  // leaves other classes to Qt's other factories.
  if (class_name != QLatin1String("GridView")) return nullptr;
  auto* view = qobject_cast<GridView*>(object);
  return view ? new GridAccessible(view) : nullptr;
}

}  // namespace

// Children run row by row, headings first. With 4 columns, heading 2 is child 2, and row 2, column
// 1 is (2 + 1) * 4 + 1 = 13; child() reverses it as 13 / 4 - 1 = 2 and 13 % 4 = 1.
int grid_child_index(long long row, int column, int columns) {
  return clamp_int((row + 1) * columns + column);
}

void install_grid_accessibility() {
  static const bool installed = (QAccessible::installFactory(grid_factory), true);
  (void)installed;
}

GridAccessible::GridAccessible(GridView* view) : QAccessibleWidget(view, QAccessible::Table) {}

GridAccessible::~GridAccessible() { forget_cells(); }

GridView* GridAccessible::view() const { return static_cast<GridView*>(widget()); }
GridModel* GridAccessible::model() const { return qobject_cast<GridModel*>(view()->model()); }

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::rowCount() const { return model() ? clamp_int(static_cast<long long>(model()->table_rows())) : 0; }
int GridAccessible::columnCount() const { return model() ? model()->columnCount() : 0; }

int GridAccessible::childCount() const {
  const int columns = columnCount();
  // The index just past the last cell is the count: 3 rows of 4 columns give (3 + 1) * 4 = 16,
  // headings included.
  return columns == 0 ? 0 : grid_child_index(rowCount(), 0, columns);
}

QAccessibleInterface* GridAccessible::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
  return cell(index / columns - 1, index % columns);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  QAccessibleTableCellInterface* c = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
  if (!c || c->table() != this) return -1;
  // A heading's rowIndex() is clamped to 0, the same as the first row's, so the role has to tell
  // them apart.
  const long long row = child->role() == QAccessible::ColumnHeader ? -1 : c->rowIndex();
  return grid_child_index(row, c->columnIndex(), columnCount());
}

QAccessibleInterface* GridAccessible::cell(long long row, int column) const {
  const GridModel* m = model();
  if (!m || column < 0 || column >= m->columnCount() || row < -1 ||
      (row >= 0 && static_cast<size_t>(row) >= m->table_rows()))
    return nullptr;
  const quint64 key = cell_key(row, column);
  if (const auto found = cells_.constFind(key); found != cells_.constEnd())
    return QAccessible::accessibleInterface(*found);
  auto* made = new GridCell(view(), row, column);
  // Registering hands the cell to Qt's accessibility cache, so it must be deleted through its id,
  // as forget_cells does, and not directly.
  cells_.insert(key, QAccessible::registerAccessibleInterface(made));
  return made;
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const { return cell(row, column); }

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
  const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
  const QModelIndex index = view()->indexAt(at);
  if (!index.isValid()) return nullptr;
  // indexAt counts from the start of the model's window, so row 20 of a window starting at 500 is
  // table row 520.
  return cell(static_cast<long long>(model()->window_start()) + index.row(), index.column());
}

QAccessibleInterface* GridAccessible::focusChild() const {
  const long long row = view()->current_table_row();
  return row >= 0 ? cell(row, view()->current_table_column()) : nullptr;
}

QString GridAccessible::columnDescription(int column) const {
  return model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// One whole row is selected at most (the current one, while the window holds it).
QList<int> GridAccessible::selectedRows() const {
  const QItemSelectionModel* selection = view()->selectionModel();
  if (!model() || !selection) return {};
  QList<int> rows;
  for (const QModelIndex& r : selection->selectedRows())
    rows << clamp_int(static_cast<long long>(model()->window_start()) + r.row());
  return rows;
}

int GridAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
  QList<QAccessibleInterface*> out;
  for (int row : selectedRows())
    for (int c = 0; c < columnCount(); ++c) out << cell(row, c);
  return out;
}

bool GridAccessible::isRowSelected(int row) const { return selectedRows().contains(row); }

bool GridAccessible::selectRow(int row) {
  if (!model() || row < 0 || static_cast<size_t>(row) >= model()->table_rows()) return false;
  // Goes through the view's current row, not the selection model, because the row asked for may
  // lie outside the window and have no index to select.
  view()->set_current_table_row(row, view()->current_table_column());
  return true;
}

bool GridAccessible::unselectRow(int row) {
  if (!isRowSelected(row)) return false;
  // Clearing everything is enough, since no more than one row is selected; the current cell stays
  // where it is.
  view()->selectionModel()->clearSelection();
  return true;
}

// Cells are named by table row, so only a new table makes them go.
void GridAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  // Changed data keeps the cells, as they read the model anew at each call. After a reset,
  // insertion or removal, the next request makes new cells with new ids.
  if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) forget_cells();
}

void GridAccessible::forget_cells() {
  // The ids are copied and the map emptied first, so that no lookup during the deletions can find
  // a cell that is going away.
  const auto ids = cells_.values();
  cells_.clear();
  for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
}
