// Which rows emptying a table removes, under the relationships the file
// enforces: every row of the table, then, through each enforced relationship
// that cascades deletes, every child row that references a removed row,
// recursively. The result is checked as a whole: when a row that stays
// references, through a relationship without cascade, a row that goes, the
// emptying is refused (3200, naming the referencing table).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

struct TableScan;

struct TableDeletion {
  std::string name;
  TableDef def;
  std::vector<uint64_t> rows;  // RowIds packed by row_key(), sorted, each once
  size_t live_rows = 0;     // rows before the deletion
  bool all = false;         // every row goes; `rows` and `live_rows` are then not filled in
  // When not empty, `rows` holds the rows an index names as referencing rows
  // that go, not yet checked: a row with a NULL in any of these columns
  // (positions in def.columns) references nothing and stays. The deletion
  // checks them in its own scan of the table, which also counts its rows
  // (`live_rows` is then not filled in), so the table is read once.
  std::vector<size_t> null_key_columns = {};
  // With null_key_columns, instead of `rows`: every row whose key columns
  // hold no NULL goes. The walk of the parent's and the child's index found
  // `rows` such rows, and the sum of their row_hash(); the deletion's scan
  // must come to the same, or the index disagrees with its table.
  struct KeyMatch {
    size_t rows = 0;
    uint64_t hash_sum = 0;
    size_t index_rows = 0;  // every entry the walk saw in the child's index
  };
  std::optional<KeyMatch> key_match = {};
  // What the plan's own read of the table's rows found (as release_options()
  // asks), when it read them to learn whether every row goes: giving the
  // pages back then reads them no more, and gives none back when the read
  // found a row that stays (its scan then is not complete()).
  std::shared_ptr<const TableScan> scan = {};
};

// A well-mixed hash of a packed row, summed over a set of rows so that two
// sets can be compared without holding either.
inline uint64_t row_hash(uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  key *= 0xC4CEB9FE1A85EC53ull;
  return key ^ (key >> 33);
}

// Whether the deletion has rows to delete.
inline bool deletes_any(const TableDeletion& t) { return t.all || !t.rows.empty() || t.key_match.has_value(); }

// Whether the plan knows already that rows stay: the walk of the child's
// index saw entries (NULL keys) beside those that go. Such a table is not
// scanned to learn whether it goes whole, only for its deletion; its
// deletion's scan still checks the walk against the rows.
inline bool rows_known_to_stay(const TableDeletion& t) { return t.key_match && t.key_match->index_rows > t.key_match->rows; }

// Whether the deletion removes the row.
inline bool removes(const TableDeletion& t, uint64_t key) {
  return t.all || std::binary_search(t.rows.begin(), t.rows.end(), key);
}

inline uint64_t row_key(RowId id) { return uint64_t{id.page} << 16 | id.row; }
// Whether the sorted `rows` holds `key`.
inline bool holds(const std::vector<uint64_t>& rows, uint64_t key) {
  return std::binary_search(rows.begin(), rows.end(), key);
}
inline RowId row_of(uint64_t key) { return RowId{static_cast<uint32_t>(key >> 16), static_cast<uint16_t>(key & 0xFFFF)}; }

// Keyed by table-definition page; the emptied table first in iteration is not
// guaranteed, callers look it up by its page.
std::map<uint32_t, TableDeletion> plan_emptying(Database& db, const CatalogObject& table);

}  // namespace jet
