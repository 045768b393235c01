// Taking rows out of a physical index. When every row of the table goes, the
// root becomes the empty leaf a new index has and every other page of the tree
// is zeroed and freed. When only some go, their entries are removed, pages left
// empty are freed, and the pages above are rewritten to match.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "jet/table_def.h"
#include "jet/transaction.h"

namespace jet {

void clear_index(Transaction& tx, const TableDef& def, const RealIndex& index);

// `rows` holds packed RowIds, sorted (see referential.h): the rows whose entries
// go, or with `rows_stay` the only rows whose entries stay. An index whose new
// pages would not fit is error 3049 and nothing is written.
void remove_index_rows(Transaction& tx, const TableDef& def, const RealIndex& index, const std::vector<uint64_t>& rows,
                       bool rows_stay = false);

}  // namespace jet
