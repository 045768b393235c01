// The one write: deleting every row of a table, all or nothing. Rows removed
// through cascading relationships go in the same write. A table whose every
// row goes gives its pages back (page_release.h), and they are wiped after
// the commit; in a table that keeps rows, deleted rows are flagged as Access
// flags them and their bytes and memo/OLE data overwritten with zeros. Row
// counts are lowered and the indexes emptied, so every reader of the format
// sees a consistent file.
#pragma once

#include <string>
#include <string_view>

#include "jet/database.h"
#include "jet/referential.h"
#include "jet/transaction.h"

namespace jet {

struct ComplexKeys;

// Empties the table named `name` (letter case ignored) in `db`, which must be
// open for writing. Errors, with nothing changed: 3078 no such table, 3251 a
// query, linked or system table, 3027 read-only, 3045 locked or an `.ldb` lock
// file beside the database, 3200 rows still referenced, 3049 damaged.
// `batch_pages` bounds the changed pages held in memory before they spill.
void empty_table(Database& db, std::string_view name, size_t batch_pages = Transaction::kBatchPages);

// Deletes the planned rows of one table inside `tx`: flags and zeroes them,
// sets the stored row count, and takes them out of every index. With `keys`,
// gathers the complex keys of the rows it deletes from the columns it names.
void delete_rows(Transaction& tx, const TableDeletion& deletion, ComplexKeys* keys = nullptr);

// The lock file the original engine keeps beside an open database.
std::string lock_file_path(const std::string& database_path);

}  // namespace jet
