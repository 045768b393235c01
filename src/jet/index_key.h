// The key bytes a physical index stores for a row, for the column types whose
// order is a matter of bytes alone: numbers, dates, yes/no, GUIDs and binary.
// Text and memo keys follow the sort order of a locale, whose tables this
// engine does not hold, so no key is computed for them.
#pragma once

#include <span>
#include <string>

#include "jet/row.h"
#include "jet/table_def.h"

namespace jet {

// Whether append_index_key can compute keys of this column type.
bool index_key_computable(const Column& column);

// Appends the key of def.columns[position] in the row under `row` (the flag
// byte, then the value; every byte inverted for a descending column). The
// column's type must be computable.
void append_index_key(RowCursor& row, const TableDef& def, size_t position, bool ascending, std::string& out);

}  // namespace jet
