// Where the values of a table's complex columns (attachments, multi-value
// columns, version history) live: each such column holds the row's complex
// key, and its values are the rows of a hidden flat table whose `_<column>`
// column holds the same key. MSysComplexColumns ties the column (by its
// table's definition page and its name) to the flat table's definition page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

struct ComplexColumn {
  size_t position = 0;      // in the owning table's columns
  uint32_t flat_page = 0;   // the flat table's definition page
  std::string flat_name;
  size_t key_position = 0;  // position of `_<column>` in the flat table's columns
  // How many complex columns, of any table, keep their values in this flat table.
  size_t columns_sharing_flat = 1;
};

// The complex columns of `def`, in column order; empty when it has none.
// 3049 when one has no MSysComplexColumns row, its flat table is not in the
// catalog, or that table has no Long `_<column>` key column.
std::vector<ComplexColumn> complex_columns(Database& db, const TableDef& def);

}  // namespace jet
