// DBGrid1's look and keys: a read-only table view with a cyan background, no
// record selectors, whole-row highlight, dark grey row dividers, one heading
// line of field names (elided with "…" when the column is narrower); arrow
// keys move the current cell and Tab leaves the grid. When a table is shown,
// each column starts wide enough for its heading and the values of the first
// and the last screen, up to kMaxStartWidth pixels.
//
// A long table reaches the view through a window of its rows (see GridModel).
// The vertical scroll bar still spans the whole table: its value is the table
// row at the top, and Qt's own table code, which knows only the model's rows,
// runs with the bar switched to window rows for the call. Scrolling or a key
// that leads outside the window moves the window first; the current row is
// kept as a table row, so it survives the window moving away and back.
//
// The rows are counted while the first screens show (GridModel): the bar
// grows as they are, and Ctrl+End or the thumb dragged to the bar's end
// counts the rest first, so the table's end is its real end.
//
// A new record source opens at its first row and column. A reload of the same
// one (after an emptying) keeps the column widths, the scroll position and the
// current cell where they still exist.
#pragma once

#include <cstddef>
#include <vector>

#include <QAccessible>
#include <QItemSelectionModel>
#include <QStringListModel>
#include <QTableView>

class GridModel;

class GridView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kMaxStartWidth = 300;

  explicit GridView(QWidget* parent = nullptr);
  void setModel(QAbstractItemModel* model) override;
  // The heading of column `section` as it is drawn at the column's width.
  QString shown_heading(int section) const;
  // The table row of the current cell, or -1 when there is none.
  long long current_table_row() const { return current_row_; }
  int current_table_column() const { return current_column_; }
  // Makes table row `row` (below the table's rows) and `column` the current
  // cell, moving the model's window to hold it.
  void set_current_table_row(long long row, int column);
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void fresh_row_header();
  void attach_row_header();
  void fit_columns();
  void fit_last_screen();
  void widen_for_rows(size_t from, size_t to, bool from_headings);
  void rows_counted();
  void restore_position();

  GridModel* grid_model() const;
  bool windowed() const;
  // Runs Qt's table code with the vertical scroll bar in window rows.
  template <class F>
  void in_window_rows(F&& qt_code);
  // Moves the model's window to hold table rows first..last, and the current
  // cell and selection with it.
  void hold_rows(size_t first, size_t last);
  void set_current_in_window(const QModelIndex& index, QItemSelectionModel::SelectionFlags how);
  // Tells assistive technology about a change at a cell, by its table row.
  void tell_accessibility(QAccessible::Event event, const QModelIndex& index);
  int rows_on_screen() const;

  // Where the grid stood before a reload, for a reload of the same table.
  struct Position {
    int across = 0;         // the horizontal bar, in columns
    long long top = 0;      // the table row at the top
    long long current = -1;  // the current table row
    int current_column = 0;
    std::vector<int> widths;
  };

  QStringListModel no_rows_;  // the row header's model while a table loads
  Position before_reload_;
  int window_bar_max_ = 0;    // the scroll bar's maximum over the window's rows
  bool in_window_rows_ = false;
  bool moving_window_ = false;
  long long current_row_ = -1;  // as a table row
  int current_column_ = 0;
};
