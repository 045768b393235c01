// What an emptying needs to know of a table's complex columns: where each
// one's values lie (its flat table, resolved as the reader resolves it, see
// complex.h), which column of that table holds the owning row's key, and
// whether other complex columns keep values in the same flat table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

struct FlatLink {
  size_t position = 0;      // of the complex column in the owning table's columns
  uint32_t flat_page = 0;   // the flat table's definition page
  std::string flat_name;
  size_t key_position = 0;  // position of `_<column>` in the flat table's columns
  // How many complex columns, of any table, keep their values in this flat table.
  size_t columns_sharing_flat = 1;
};

// The complex columns of `def`, in column order; empty when it has none.
// 3049 when one's ComplexID names no MSysComplexColumns row, its flat table
// is not in the catalog, or that table has no Long `_<column>` key column.
std::vector<FlatLink> flat_links(Database& db, const TableDef& def);

}  // namespace jet
