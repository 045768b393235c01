// The number of rows a table reads as through the engine's cursor (not its
// stored count, which a file may carry stale).
#pragma once

#include <cstdint>
#include <string>

#include "jet/database.h"

namespace jet_test {

inline uint64_t count_rows(jet::Database& db, const std::string& table) {
  jet::TableDef def = db.table_def(db.table(table));
  jet::RowCursor rows = db.rows(def);
  uint64_t n = 0;
  while (rows.next()) ++n;
  return n;
}

}  // namespace jet_test
