// What a table's rows and pages are, read for giving the pages back: which
// of its owned pages are its data pages, how many rows they hold (and which),
// the long-value and overflow rows those rows reach, the values of its key
// columns, and its index pages below the roots. Nothing here changes the file.
//
// A large table is read by several threads, each over its own part of the
// pages through a cache of its own, consecutive pages in one read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/scan_keys.h"

namespace jet {

struct ScanOptions {
  bool long_values = false;              // gather the long-value rows the rows use
  std::vector<size_t> null_key_columns;  // positions: a NULL in one sets `null_key`
  // Positions of the key columns packed for every row; each must be a
  // fixed-size column (see packable_key()).
  std::vector<size_t> key_columns;
  bool keep_keys = false;  // the packed keys go in `keys`
  // When set: rows whose key is missing (a NULL) or not among these are
  // counted in `unmatched`, and the scan stops at the first.
  const ScanKeys* among = nullptr;
  bool index_pages = false;  // also find the table's index pages, as index_pages_of() does
};

struct TableScan {
  size_t rows = 0;
  uint64_t hash_sum = 0;   // row_hash() of every row, summed
  bool null_key = false;   // a row has a NULL in one of the key columns asked about
  // Ascending: the table's data pages (from the slot tables alone, each of
  // them, rows or not; when rows are decoded, those that hold one).
  std::vector<uint32_t> pages_with_rows;
  std::map<uint32_t, std::vector<uint8_t>> lval;   // long-value rows the rows use, by page
  std::vector<PageRow> overflow;                   // overflow rows behind the rows
  ScanKeys keys;                // with keep_keys: the rows' keys, each once (rows with a NULL left out)
  size_t unmatched = 0;         // with `among`: rows whose key is not among them (the scan stopped there)
  bool key_of_none = false;     // one of them holds a key, which none of `among` is (not a NULL)
  // With index_pages, when every page was read: index_pages_of(), ascending.
  std::optional<std::vector<uint32_t>> index_pages;
  bool complete() const { return unmatched == 0; }
};

// What giving the table's pages back needs to know of its rows (their long
// values when it has memo or OLE columns) and of its index pages.
ScanOptions release_options(const TableDef& def);

// Whether the columns at `positions` can be packed: fixed-size, not yes/no,
// eight bytes in all.
bool packable_key(const TableDef& def, const std::vector<size_t>& positions);

// Reads the table's rows on its candidate data pages (another cursor's
// data_pages()). Rows are decoded only when the options need a column;
// otherwise the slot tables alone are read. Pages are read from the file
// (through the pages the write handed to its writer), so this must run
// before the write changes any of them.
TableScan scan_table(Database& db, const TableDef& def, std::span<const uint32_t> candidates,
                     const ScanOptions& options);

// The pages the table's index maps list that are index pages (node or leaf)
// of this table, roots left out. A page an index freed before, zeroed but
// still listed, is left out too.
std::vector<uint32_t> index_pages_of(Database& db, const TableDef& def);

// Hands each of the pages (ascending, each once) to `visit`, decoded as the
// database's cache decodes them, consecutive pages read with one read, none
// kept in the cache (a page's bytes are good only during its call).
void read_pages(Database& db, std::span<const uint32_t> pages, const std::function<void(const Page&)>& visit);

// Whether every live slot of the long-value page holds one of the `claimed` rows.
bool only_these_rows(const Page& page, const Format& f, std::vector<uint8_t> claimed);

}  // namespace jet
