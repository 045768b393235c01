#include "main_window/grid_model.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include "engine/data_control.h"
#include "main_window/value_display.h"

namespace {

// Cells remembered for drawing while the file is locked: a few screens'
// worth; past it they are dropped and the next pass draws the screen anew.
constexpr qsizetype kMaxShown = 4096;

uint64_t shown_key(size_t table_row, int column, int role) {
  const uint64_t slot = role == Qt::DisplayRole ? 0 : role == Qt::ToolTipRole ? 1 : 2;
  return (static_cast<uint64_t>(table_row) << 18) | (static_cast<uint64_t>(column & 0xFFFF) << 2) | slot;
}

bool shown_role(int role) { return role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::CheckStateRole; }

}  // namespace

GridModel::GridModel(engine::DataControl& data, QObject* parent) : QAbstractTableModel(parent), data_(data) {
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  });
  count_timer_.setSingleShot(true);
  count_timer_.setInterval(0);
  connect(&count_timer_, &QTimer::timeout, this, &GridModel::count_slice);
  data_.on_refresh([this] { beginResetModel(); },
                   [this] {
                     reset_to_record_set();
                     // The view lays out the first screen as the reset ends;
                     // an error reading it is the reload's, for its caller.
                     in_reload_ = true;
                     endResetModel();
                     in_reload_ = false;
                     if (reload_error_) {
                       const jet::Error error = std::move(*reload_error_);
                       reload_error_.reset();
                       throw error;
                     }
                   });
}

// Counted once here, so Qt's frequent calls of rowCount and columnCount
// cannot fail.
void GridModel::reset_to_record_set() {
  const engine::Keyset* rows = keyset();
  constexpr size_t kMax = std::numeric_limits<int>::max();
  table_rows_ = rows ? rows->size() : 0;
  start_ = 0;
  rows_ = static_cast<int>(std::min(table_rows_, static_cast<size_t>(kWindowRows)));
  columns_ = rows ? static_cast<int>(std::min(rows->columns().size(), kMax)) : 0;
  const std::string file = rows ? rows->file_name() : std::string();
  const std::string table = rows ? rows->table_name() : std::string();
  same_source_ = rows && file == source_file_ && table == source_table_;
  source_file_ = file;
  source_table_ = table;
  shown_.clear();
  changed_unseen_ = false;
  drawing_locked_ = false;
  retry_.stop();
  failed_ = nullptr;  // a count that failed before this reload reports, but drops nothing now
  if (rows && !rows->counted()) count_timer_.start(0);
  else count_timer_.stop();
}

bool GridModel::counting() const { return keyset() && keyset() != failed_ && !keyset()->counted(); }

// One slice, under the lock for this call only; a writer holding the file
// puts the count off instead of waiting for it.
void GridModel::count_slice() {
  engine::Keyset* rows = keyset();
  if (!counting()) return;
  std::optional<bool> done;
  try {
    done = rows->try_count_more(kCountSlicePages);
  } catch (...) {
    count_failed_with(std::current_exception());
    return;
  }
  if (!done) {
    count_timer_.start(kRetryMs);
    return;
  }
  sync_rows();
  if (*done) emit count_complete();
  else count_timer_.start(0);
}

bool GridModel::finish_count() {
  engine::Keyset* rows = keyset();
  if (rows && rows == failed_) return false;
  if (!rows || rows->counted()) return true;
  count_timer_.stop();
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  std::optional<bool> done;
  try {
    done = rows->try_count_more(SIZE_MAX);
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    count_failed_with(std::current_exception());
    return false;
  }
  QGuiApplication::restoreOverrideCursor();
  if (!done) {  // a writer has the file: the count goes on once it is done
    locked_out();
    count_timer_.start(kRetryMs);
    return false;
  }
  sync_rows();
  emit count_complete();
  return true;
}

// The table as counted so far; the window stays within it.
void GridModel::sync_rows() {
  const size_t now = keyset() ? keyset()->size() : 0;
  if (now == table_rows_) return;
  const int window = static_cast<int>(std::min(now, static_cast<size_t>(kWindowRows)));
  const bool shrunk = now < table_rows_;
  if (window > rows_) {
    beginInsertRows({}, rows_, window - 1);
    table_rows_ = now;
    rows_ = window;
    endInsertRows();
  } else if (window < rows_) {
    beginRemoveRows({}, window, rows_ - 1);
    table_rows_ = now;
    rows_ = window;
    endRemoveRows();
  }
  table_rows_ = now;
  start_ = std::min(start_, table_rows_ - static_cast<size_t>(rows_));
  if (shrunk) {
    shown_.clear();
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  }
  emit table_rows_changed();
}

// The record set goes (a table shown short would hide the error), and the
// error is reported once. Both wait for the event loop, out of whatever
// asked for the rows (a key, a reset of the view); until then the table
// counts as counted, so nothing asks again.
void GridModel::count_failed_with(std::exception_ptr error) {
  count_timer_.stop();
  count_error_ = std::move(error);
  failed_ = keyset();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (failed_ && data_.Recordset() == failed_) data_.Close();
        failed_ = nullptr;
        emit count_failed();
      },
      Qt::QueuedConnection);
}

std::exception_ptr GridModel::take_count_error() { return std::exchange(count_error_, nullptr); }

engine::Keyset* GridModel::keyset() const { return data_.Recordset(); }

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  try {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_ || !keyset())
      return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return QString::fromStdString(keyset()->columns()[static_cast<size_t>(section)].name);
  } catch (...) {
    return {};  // a heading left blank; the cells say what is wrong
  }
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  return table_data(start_ + static_cast<size_t>(index.row()), index.column(), role);
}

// A read outside a drawing pass (a tooltip, the accessibility bus, the
// column fit) takes the lock for its one cell, if it can at once.
QVariant GridModel::table_data(size_t table_row, int column, int role) const {
  if (table_row >= table_rows_ || column < 0 || column >= columns_ || !keyset() || !shown_role(role)) return {};
  engine::Keyset& rows = *keyset();
  if (rows.in_pass()) return read_cell(table_row, column, role);
  if (drawing_locked_) return shown_before(table_row, column, role);
  std::optional<bool> changed;
  try {
    changed = rows.try_reread();
  } catch (...) {
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("#Error")) : QVariant();
  }
  if (!changed) {
    locked_out();
    return shown_before(table_row, column, role);
  }
  if (*changed) {
    shown_.clear();
    changed_unseen_ = true;  // the next pass draws the whole screen anew
  }
  const QVariant value = read_cell(table_row, column, role);
  rows.end_pass();
  return value;
}

// Painting must never throw into Qt; a row that cannot be read shows why.
QVariant GridModel::read_cell(size_t table_row, int column, int role) const {
  QVariant value;
  try {
    engine::Keyset& rows = *keyset();
    if (!rows.seek(table_row)) {
      value = role == Qt::DisplayRole ? QVariant(QStringLiteral("#Deleted")) : QVariant();
    } else {
      const auto c = static_cast<size_t>(column);
      bool cut = false;
      const jet::Value v = rows.value_prefix(c, static_cast<size_t>(kMemoCellChars), cut);
      const CellDisplay shown = display_value(v, rows.columns()[c], locale_, cut);
      if (role == Qt::CheckStateRole)
        value = shown.checked ? QVariant(*shown.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
      else if (role == Qt::ToolTipRole)
        value = shown.tooltip.isEmpty() ? QVariant() : QVariant(shown.tooltip);
      else
        value = shown.text;
    }
  } catch (const jet::Error& e) {
    if (in_reload_ && !reload_error_) reload_error_ = e;
    if (role == Qt::ToolTipRole) value = QString::fromStdString(e.description());
    else if (role == Qt::DisplayRole) value = QStringLiteral("#Error %1").arg(e.number());
  } catch (const std::exception& e) {
    if (role == Qt::ToolTipRole) value = QString::fromLocal8Bit(e.what());
    else if (role == Qt::DisplayRole) value = QStringLiteral("#Error");
  } catch (...) {
    if (role == Qt::DisplayRole) value = QStringLiteral("#Error");
  }
  if (!remembering_ || role == Qt::ToolTipRole) return value;
  if (shown_.size() >= kMaxShown) {
    shown_.clear();
    changed_unseen_ = true;
  }
  shown_.insert(shown_key(table_row, column, role), value);
  return value;
}

QVariant GridModel::shown_before(size_t table_row, int column, int role) const {
  const auto found = role == Qt::ToolTipRole ? shown_.constEnd() : shown_.constFind(shown_key(table_row, column, role));
  if (found != shown_.constEnd()) return *found;
  if (role == Qt::DisplayRole) return kWaitingText;
  if (role == Qt::ToolTipRole)  // kept for no cell: a memo's would take room
    return QCoreApplication::translate("GridModel",
                                       "Another program is writing to the file; the row shows once it is done.");
  return {};
}

void GridModel::locked_out() const {
  ++locked_reads_;
  if (!retry_.isActive()) retry_.start();
}

bool GridModel::hold_rows(size_t first, size_t last) {
  if (!windowed()) return false;
  const auto window = static_cast<size_t>(rows_);
  last = std::min(std::max(first, last), table_rows_ - 1);
  first = std::min(first, last);
  if (first >= start_ && last < start_ + window) return false;
  const size_t middle = first + (last - first) / 2;
  start_ = std::min(middle > window / 2 ? middle - window / 2 : 0, table_rows_ - window);
  if (columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  return true;
}

void GridModel::set_window_start(size_t start) {
  start = std::min(start, table_rows_ - static_cast<size_t>(rows_));
  if (start == start_) return;
  start_ = start;
  if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;  // never editable or checkable
}

bool GridModel::begin_drawing(bool remember) {
  drawing_locked_ = false;
  remembering_ = remember;
  engine::Keyset* rows = keyset();
  if (!rows) return false;
  std::optional<bool> changed;
  try {
    changed = rows->try_reread();
  } catch (...) {
    return true;  // the file cannot be read now; the cells drawn say so
  }
  if (!changed) {
    drawing_locked_ = true;  // the cells show what they showed last
    locked_out();
    return false;
  }
  if (*changed) shown_.clear();
  const bool redraw = *changed || changed_unseen_;
  changed_unseen_ = false;
  return redraw;
}

void GridModel::end_drawing() {
  drawing_locked_ = false;
  remembering_ = false;
  if (keyset()) keyset()->end_pass();
}
