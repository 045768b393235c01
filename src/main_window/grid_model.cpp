#include "main_window/grid_model.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "engine/data_control.h"
#include "jet/error.h"
#include "main_window/value_display.h"

GridModel::GridModel(engine::DataControl& data, QObject* parent) : QAbstractTableModel(parent), data_(data) {
  data_.on_refresh([this] { beginResetModel(); },
                   [this] {
                     // Counted once here, so Qt's frequent calls of rowCount
                     // and columnCount cannot fail.
                     const engine::Keyset* rows = keyset();
                     constexpr size_t kMax = std::numeric_limits<int>::max();
                     table_rows_ = rows ? rows->size() : 0;
                     start_ = 0;
                     rows_ = static_cast<int>(std::min(table_rows_, static_cast<size_t>(kWindowRows)));
                     columns_ = rows ? static_cast<int>(std::min(rows->columns().size(), kMax)) : 0;
                     endResetModel();
                   });
}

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
  if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_ || !keyset()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::CheckStateRole) return {};
  // Painting must never throw into Qt; a row that cannot be read shows why.
  try {
    return cell(index, role);
  } catch (const jet::Error& e) {
    if (role == Qt::CheckStateRole) return {};
    if (role == Qt::ToolTipRole) return QString::fromStdString(e.description());
    return QStringLiteral("#Error %1").arg(e.number());
  } catch (const std::exception& e) {
    if (role == Qt::CheckStateRole) return {};
    if (role == Qt::ToolTipRole) return QString::fromLocal8Bit(e.what());
    return QStringLiteral("#Error");
  } catch (...) {
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("#Error")) : QVariant();
  }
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

QVariant GridModel::cell(const QModelIndex& index, int role) const {
  engine::Keyset& rows = *keyset();
  if (!rows.seek(start_ + static_cast<size_t>(index.row())))
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("#Deleted")) : QVariant();
  const size_t column = static_cast<size_t>(index.column());
  bool cut = false;
  const jet::Value value = rows.value_prefix(column, static_cast<size_t>(kMemoCellChars), cut);
  const CellDisplay shown = display_value(value, rows.columns()[column], locale_, cut);
  if (role == Qt::CheckStateRole)
    return shown.checked ? QVariant(*shown.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
  if (role == Qt::ToolTipRole) return shown.tooltip.isEmpty() ? QVariant() : QVariant(shown.tooltip);
  return shown.text;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;  // never editable or checkable
}

bool GridModel::begin_drawing() {
  if (!keyset()) return false;
  try {
    return keyset()->reread();
  } catch (...) {
    return true;  // the file cannot be read now; the cells drawn say so
  }
}

void GridModel::end_drawing() {
  if (keyset()) keyset()->end_pass();
}
