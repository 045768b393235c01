#include "main_window/grid_model.h"

#include <limits>

#include "engine/data_control.h"
#include "jet/error.h"
#include "main_window/value_display.h"

GridModel::GridModel(engine::DataControl& data, QObject* parent) : QAbstractTableModel(parent), data_(data) {
  data_.on_refresh([this] { beginResetModel(); },
                   [this] {
                     shown_rows_ = keyset() ? keyset()->size() : 0;
                     endResetModel();
                   });
}

engine::Keyset* GridModel::keyset() const { return data_.Recordset(); }

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !keyset()) return 0;
  return static_cast<int>(std::min<size_t>(shown_rows_, std::numeric_limits<int>::max()));
}

int GridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !keyset()) return 0;
  return static_cast<int>(keyset()->columns().size());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromStdString(keyset()->columns()[static_cast<size_t>(section)].name);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !keyset()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::CheckStateRole) return {};
  engine::Keyset& rows = *keyset();
  // Painting must never throw into Qt; a row that cannot be read shows why.
  try {
    if (!rows.seek(static_cast<size_t>(index.row())))
      return role == Qt::DisplayRole ? QVariant(QStringLiteral("#Deleted")) : QVariant();
    const size_t column = static_cast<size_t>(index.column());
    const CellDisplay cell = display_value(rows.value(column), rows.columns()[column], locale_);
    if (role == Qt::CheckStateRole)
      return cell.checked ? QVariant(*cell.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role == Qt::ToolTipRole) return cell.tooltip.isEmpty() ? QVariant() : QVariant(cell.tooltip);
    return cell.text;
  } catch (const jet::Error& e) {
    if (role != Qt::DisplayRole) return {};
    return QStringLiteral("#Error %1").arg(e.number());
  }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;  // never editable or checkable
}

void GridModel::begin_drawing() {
  if (!keyset()) return;
  try {
    keyset()->reread();
  } catch (const jet::Error&) {
    // The file cannot be read now; the cells drawn say so.
  }
}

bool GridModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && keyset() && (shown_rows_ < keyset()->size() || !keyset()->complete());
}

void GridModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  engine::Keyset& rows = *keyset();
  try {
    if (rows.size() < shown_rows_ + kChunkRows) rows.fetch(shown_rows_ + kChunkRows - rows.size());
  } catch (const jet::Error&) {
    // A damaged page ends the table where it is; the rows located so far stay.
    rows.stop_fetching();
  }
  const size_t last = std::min(rows.size(), static_cast<size_t>(std::numeric_limits<int>::max()));
  if (last <= shown_rows_) return;
  beginInsertRows({}, static_cast<int>(shown_rows_), static_cast<int>(last - 1));
  shown_rows_ = last;
  endInsertRows();
}
