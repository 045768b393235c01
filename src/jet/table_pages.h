// What a table's rows and pages are, read for giving the pages back: which
// of its owned pages are its data pages, how many rows they hold (and which),
// the long-value and overflow rows those rows reach, and its index pages
// below the roots. Nothing here changes the file.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "jet/database.h"

namespace jet {

struct TableScan {
  size_t rows = 0;
  uint64_t hash_sum = 0;   // row_hash() of every row, summed
  bool null_key = false;   // a row has a NULL in one of the key columns asked about
  std::vector<uint32_t> pages_with_rows;           // ascending
  std::map<uint32_t, std::vector<uint8_t>> lval;   // long-value rows the rows use, by page
  std::vector<PageRow> overflow;                   // overflow rows behind the rows
};

// By decoding every row: its long values, and a NULL in `key_columns`.
TableScan scan_rows(Database& db, const TableDef& def, const std::vector<size_t>& key_columns);

// From the slot tables alone, for a table whose rows need not be decoded (no
// memo or OLE column, no NULL key to look for): the candidate data pages are
// read in runs straight from the file, so this must run before the write
// changes any of them. `lval` stays empty.
TableScan scan_slots(Database& db, const TableDef& def, std::span<const uint32_t> candidates);

// The pages the table's index maps list that are index pages (node or leaf)
// of this table, roots left out. A page an index freed before, zeroed but
// still listed, is left out too.
std::vector<uint32_t> index_pages_of(Database& db, const TableDef& def);

// Whether every live slot of the long-value page holds one of the `claimed` rows.
bool only_these_rows(const Page& page, const Format& f, std::vector<uint8_t> claimed);

}  // namespace jet
