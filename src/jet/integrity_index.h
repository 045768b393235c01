// The integrity check of one physical index against its table's rows. The
// rows' side is a sum of well-mixed hashes of (row pointer, key) over the rows
// the index must list, taken during the row pass, so the index walk compares
// without holding either side; only an index that disagrees is gone over
// again row by row, to say which entries are wrong. Internal to the check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/integrity_state.h"
#include "jet/row.h"

namespace jet::integrity {

struct IndexExpectation {
  std::vector<size_t> positions;  // key columns, as positions in def.columns
  std::vector<bool> ascending;
  bool keys = false;              // every key column's bytes can be computed
  bool ignore_nulls = false;
  bool rows_unreadable = false;   // some rows could not be read: compare nothing
  uint64_t sum = 0;               // of entry_hash over the rows the index must list
  uint64_t count = 0;
};

IndexExpectation expectation_of(const TableDef& def, const RealIndex& index);

// Whether the index must list the row under `row`, and its hash as an entry.
// `optional` is set for a row whose key is all NULL in an index that ignores
// NULLs (such a row may be listed or not).
bool expected_entry(RowCursor& row, RowId id, const TableDef& def, const IndexExpectation& e, std::string& scratch,
                    uint64_t& hash, bool& optional);
void add_row(IndexExpectation& e, RowCursor& row, RowId id, const TableDef& def, std::string& scratch);

// Calls back for every row of the table that can be read, with the cursor on it.
using RowVisitor = std::function<void(RowId, RowCursor&)>;
using RowScan = std::function<void(const RowVisitor&)>;

// Walks index `i` of the table: its pages (kind, owner, links, node copies),
// the order of its entries, and its entries against the rows.
void check_index(State& s, const CheckedTable& t, size_t i, const IndexExpectation& e, const RowScan& rows);

}  // namespace jet::integrity
