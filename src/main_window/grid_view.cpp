#include "main_window/grid_view.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QScrollBar>
#include <QSignalBlocker>

#include "main_window/fonts.h"
#include "main_window/grid_accessible.h"
#include "main_window/grid_header.h"
#include "main_window/grid_model.h"

GridView::GridView(QWidget* parent) : QTableView(parent) {
  install_grid_accessibility();
  setHorizontalHeader(new GridHeader(this));
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(0, 255, 255));
  p.setColor(QPalette::AlternateBase, QColor(0, 255, 255));
  setPalette(p);
  setFont(windows_font(8.25));
  horizontalHeader()->setFont(windows_font(8.25));

  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);  // Tab moves the focus on, out of the grid
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setShowGrid(true);
  setGridStyle(Qt::SolidLine);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(128, 128, 128); }"));

  verticalHeader()->hide();  // no record selectors
  verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);  // one line of text per row
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);  // no sorting: rows stay in storage order

  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the bar's value is the row at the top
}

void GridView::setModel(QAbstractItemModel* model) {
  if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
  QTableView::setModel(model);
  // Connected after the view's and the headers' own handlers, so the new
  // columns are there when the widths are set, before the first drawing.
  if (model) {
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &GridView::fresh_row_header);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::attach_row_header);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::fit_columns);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::restore_position);
    if (auto* grid = qobject_cast<GridModel*>(model)) {
      connect(grid, &GridModel::table_rows_changed, this, &GridView::rows_counted);
      connect(grid, &GridModel::count_complete, this, &GridView::fit_last_screen);
    }
  }
}

// The row header (hidden) keeps 8 bytes for each row of the model, and keeps
// them after the rows go; a fresh one for each table shown gives back what a
// large table took. The fresh header waits on a model of no rows until the
// reset is done, so it lays out the new table's rows once, and the old header
// does not lay them out before it goes.
void GridView::fresh_row_header() {
  before_reload_ = {horizontalScrollBar()->value(), verticalScrollBar()->value(), current_row_, current_column_, {}};
  for (int c = 0; model() && c < model()->columnCount(); ++c) before_reload_.widths.push_back(columnWidth(c));
  QHeaderView* old = verticalHeader();
  auto* rows = new QHeaderView(Qt::Vertical, this);
  rows->setModel(&no_rows_);
  rows->setSectionResizeMode(QHeaderView::Interactive);
  rows->setDefaultSectionSize(old->defaultSectionSize());
  rows->setFont(old->font());
  rows->setSectionsClickable(old->sectionsClickable());
  rows->setHighlightSections(old->highlightSections());
  rows->setVisible(!old->isHidden());
  setVerticalHeader(rows);  // deletes the old one
}

void GridView::attach_row_header() {
  current_row_ = -1;
  if (verticalHeader()->model() == model()) return;
  verticalHeader()->setModel(model());
  verticalHeader()->setSelectionModel(selectionModel());
  {
    // The fresh header shows the new table from its first row: so does the bar.
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(0);
  }
  updateGeometries();  // the scroll bar's range, from the rows just laid out
}

// After the reset: a new record source at its first row and column; the same
// one where it stood, as far as its rows and columns still reach. The bars'
// ranges are brought up to date first (Qt does it only on a timer after the
// widths change), and the headings then follow the horizontal bar, which Qt
// does only when the bar's value changes.
void GridView::restore_position() {
  GridModel* m = grid_model();
  const Position was = std::move(before_reload_);
  before_reload_ = {};
  bool keep = m && m->same_source() && was.widths.size() == static_cast<size_t>(m->columnCount());
  // A place past the rows counted so far is only found once they all are.
  const auto reach = static_cast<size_t>(std::max(was.current, was.top + rows_on_screen()));
  if (keep && m->counting() && reach >= m->table_rows()) keep = m->finish_count();
  if (keep)
    for (size_t c = 0; c < was.widths.size(); ++c) setColumnWidth(static_cast<int>(c), was.widths[c]);
  updateGeometries();
  if (keep) set_current_table_row(was.current, was.current_column);
  verticalScrollBar()->setValue(keep ? static_cast<int>(was.top) : 0);
  horizontalScrollBar()->setValue(keep ? was.across : 0);
  QTableView::scrollContentsBy(1, 0);  // per column, Qt takes the real step from the headings
  viewport()->update();
}

QString GridView::shown_heading(int section) const {
  const auto* header = static_cast<const GridHeader*>(horizontalHeader());
  QStyleOptionHeaderV2 opt;
  header->section_option(opt, QRect(0, 0, header->sectionSize(section), header->height()), section);
  return opt.text;
}

// Measures the rows of the first screen and of the last (a table may have a
// million rows; the keyset reaches the last ones at once). The last rows
// matter: a counter or a date grows along the table, so row 1,000,000's
// number needs a wider column than row 1's. While the rows are still being
// counted, the last screen is measured once they are (fit_last_screen).
void GridView::fit_columns() {
  QAbstractItemModel* m = model();
  if (!m) return;
  GridModel* grid = grid_model();
  const size_t total = grid ? grid->table_rows() : static_cast<size_t>(m->rowCount());
  widen_for_rows(0, std::min(total, static_cast<size_t>(rows_on_screen())), true);
  if (!grid || !grid->counting()) fit_last_screen();
}

void GridView::fit_last_screen() {
  GridModel* grid = grid_model();
  if (!grid || grid->same_source()) return;  // a reload of the same table keeps its widths
  const size_t total = grid->table_rows();
  const size_t screen = std::min(total, static_cast<size_t>(rows_on_screen()));
  const size_t last_screen = std::max(screen, total - screen);  // first row of the last screen
  if (last_screen < total) widen_for_rows(last_screen, total, false);
}

// Widens each column, up to kMaxStartWidth, to its heading (and, unless
// `from_headings`, its width now) and the cells of table rows from..to; one
// pass, one lock for all the cells measured (or none, when a writer has the
// file: the headings then set the widths).
void GridView::widen_for_rows(size_t from, size_t to, bool from_headings) {
  QAbstractItemModel* m = model();
  GridModel* grid = grid_model();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int grid_line = showGrid() ? 1 : 0;
  std::vector<int> widths(static_cast<size_t>(std::max(0, m->columnCount())));
  for (size_t c = 0; c < widths.size(); ++c)
    widths[c] = std::max(from_headings ? 0 : columnWidth(static_cast<int>(c)),
                         horizontalHeader()->sectionSizeHint(static_cast<int>(c)));
  const size_t back_to = grid ? grid->window_start() : 0;
  if (grid) grid->begin_drawing(false);
  if (grid && to > from) grid->hold_rows(from, to - 1);
  const size_t start = grid ? grid->window_start() : 0;
  for (size_t c = 0; c < widths.size(); ++c)
    for (size_t r = from; r < to && widths[c] < kMaxStartWidth; ++r) {
      const QModelIndex cell = m->index(static_cast<int>(r - start), static_cast<int>(c));
      widths[c] = std::max(widths[c], itemDelegate()->sizeHint(option, cell).width() + grid_line);
    }
  if (grid) grid->set_window_start(back_to);
  if (grid) grid->end_drawing();
  for (size_t c = 0; c < widths.size(); ++c)
    setColumnWidth(static_cast<int>(c), std::min(widths[c], kMaxStartWidth));
}

// The bar follows the rows counted; a current row the count no longer
// reaches (it started over after a write) is let go.
void GridView::rows_counted() {
  const GridModel* m = grid_model();
  if (m && current_row_ >= static_cast<long long>(m->table_rows())) {
    current_row_ = -1;
    set_current_in_window({}, QItemSelectionModel::Clear);
  }
  updateGeometries();
}

GridModel* GridView::grid_model() const { return qobject_cast<GridModel*>(model()); }

bool GridView::windowed() const {
  const GridModel* m = grid_model();
  return m && m->windowed();
}

int GridView::rows_on_screen() const {
  return viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) + 1;
}

// The bar spans the table: its maximum is the window's (as Qt's table code
// sets it for the window's rows) plus the rows beyond the window, and its
// value is the window's start plus the value in the window.
template <class F>
void GridView::in_window_rows(F&& qt_code) {
  if (!windowed() || in_window_rows_) {
    qt_code();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const GridModel* m = grid_model();
  const auto start = static_cast<long long>(m->window_start());
  {
    const QSignalBlocker quiet(bar);
    const long long top = bar->value();
    bar->setRange(0, window_bar_max_);
    bar->setValue(static_cast<int>(std::clamp(top - start, 0LL, static_cast<long long>(window_bar_max_))));
  }
  in_window_rows_ = true;
  qt_code();
  in_window_rows_ = false;
  const QSignalBlocker quiet(bar);
  const int in_window = bar->value();
  window_bar_max_ = bar->maximum();
  const long long beyond = static_cast<long long>(m->table_rows()) - m->rowCount();
  const auto start_now = static_cast<long long>(m->window_start());
  bar->setRange(0, static_cast<int>(std::min<long long>(window_bar_max_ + beyond, INT_MAX)));
  bar->setValue(static_cast<int>(std::min<long long>(start_now + in_window, INT_MAX)));
}

void GridView::hold_rows(size_t first, size_t last) {
  GridModel* m = grid_model();
  if (!m || !m->hold_rows(first, last)) return;
  const auto row = current_row_ - static_cast<long long>(m->window_start());
  const QModelIndex current = currentIndex();
  if (current_row_ >= 0 && row >= 0 && row < m->rowCount())
    set_current_in_window(m->index(static_cast<int>(row), std::max(0, current_column_)),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else if (current.isValid() || selectionModel()->hasSelection())
    set_current_in_window({}, QItemSelectionModel::Clear);
  // The screen's top row, in the moved window (or, when the window moved away
  // from the screen, the window's nearest row).
  in_window_rows([this] { QTableView::scrollContentsBy(0, 1); });
}

// The current cell follows the window: no scrolling to it, and the table row
// it stands for stays what it was.
void GridView::set_current_in_window(const QModelIndex& index, QItemSelectionModel::SelectionFlags how) {
  moving_window_ = true;
  selectionModel()->setCurrentIndex(index, how);
  moving_window_ = false;
}

void GridView::updateGeometries() {
  in_window_rows([this] { QTableView::updateGeometries(); });
}

// The bar moved in table rows (a drag of the thumb, a click in its groove, the
// wheel, or the code): the window goes there first.
void GridView::scrollContentsBy(int dx, int dy) {
  QScrollBar* bar = verticalScrollBar();
  GridModel* grid = grid_model();
  if (dy < 0 && !in_window_rows_ && grid && grid->counting() && bar->value() == bar->maximum()) {
    // Moved down to the end of the rows counted so far, which is not the
    // table's end.
    if (!grid->finish_count()) return;
    if (bar->value() != bar->maximum()) {
      bar->setValue(bar->maximum());  // scrolls there, through this function
      return;
    }
  }
  if (!windowed() || in_window_rows_ || dy == 0) {
    QTableView::scrollContentsBy(dx, dy);
    return;
  }
  const auto top = static_cast<size_t>(std::max(0, verticalScrollBar()->value()));
  hold_rows(top, top + static_cast<size_t>(rows_on_screen()));
  in_window_rows([&] { QTableView::scrollContentsBy(dx, dy); });
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (moving_window_) return;
  in_window_rows([&] { QTableView::scrollTo(index, hint); });
}

// Before Qt's table code moves the current cell within the window, the window
// is moved to hold the rows a key can lead to: a screen either side of the
// current row, or the table's first or last screen.
QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action == MoveEnd && (modifiers & Qt::ControlModifier) && grid_model() && !grid_model()->finish_count())
    return {};
  if (windowed()) {
    const size_t last = grid_model()->table_rows() - 1;
    const auto page = static_cast<size_t>(rows_on_screen());
    const bool control = modifiers & Qt::ControlModifier;
    if (current_row_ < 0 || (action == MoveHome && control)) {
      hold_rows(0, page);
    } else if (action == MoveEnd && control) {
      hold_rows(last - std::min(last, page), last);
    } else {
      const auto row = static_cast<size_t>(current_row_);
      hold_rows(row - std::min(row, page), row + page);
    }
    if (current_row_ >= 0 && !currentIndex().isValid()) {
      // The current row is a Ctrl+Home or Ctrl+End away, outside the window:
      // Qt's code moves from a cell in the window, in the current column.
      const auto in_window = std::clamp(current_row_ - static_cast<long long>(grid_model()->window_start()), 0LL,
                                        static_cast<long long>(model()->rowCount() - 1));
      set_current_in_window(model()->index(static_cast<int>(in_window), current_column_),
                            QItemSelectionModel::NoUpdate);
    }
  }
  return QTableView::moveCursor(action, modifiers);
}

// Qt's table view would name the cell to assistive technology by its row in
// the model's window; the grid's accessible table names it by its table row
// (grid_accessible.h), so the view's own notices are skipped for these.
void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (!moving_window_) {
    const GridModel* m = grid_model();
    const long long start = m ? static_cast<long long>(m->window_start()) : 0;
    current_row_ = current.isValid() ? start + current.row() : -1;
    if (current.isValid()) current_column_ = current.column();
  }
  if (current.isValid() && hasFocus()) tell_accessibility(QAccessible::Focus, current);
  QAbstractItemView::currentChanged(current, previous);
}

void GridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (QAccessible::isActive()) {
    const QModelIndex added = selected.indexes().value(0);
    if (added.isValid()) tell_accessibility(QAccessible::SelectionAdd, added);
    const QModelIndex removed = deselected.indexes().value(0);
    if (removed.isValid()) tell_accessibility(QAccessible::SelectionRemove, removed);
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

void GridView::tell_accessibility(QAccessible::Event event, const QModelIndex& index) {
  if (!QAccessible::isActive()) return;
  const GridModel* m = grid_model();
  const long long row = (m ? static_cast<long long>(m->window_start()) : 0) + index.row();
  QAccessibleEvent notice(this, event);
  notice.setChild(grid_child_index(row, index.column(), model()->columnCount()));
  QAccessible::updateAccessibility(&notice);
}

void GridView::set_current_table_row(long long row, int column) {
  GridModel* m = grid_model();
  if (!m || row < 0 || static_cast<size_t>(row) >= m->table_rows()) return;
  current_row_ = row;
  current_column_ = std::clamp(column, 0, std::max(0, m->columnCount() - 1));
  hold_rows(static_cast<size_t>(row), static_cast<size_t>(row));
  const long long in_window = row - static_cast<long long>(m->window_start());
  if (in_window >= 0 && in_window < m->rowCount())
    set_current_in_window(m->index(static_cast<int>(in_window), current_column_),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridView::paintEvent(QPaintEvent* event) {
  auto* grid = qobject_cast<GridModel*>(model());
  // After the file changed, the parts of the viewport not in this pass (kept
  // from earlier passes, or scrolled into place) are out of date: draw all.
  if (grid && grid->begin_drawing()) viewport()->update();
  QTableView::paintEvent(event);
  if (grid) grid->end_drawing();
}
