// Where a row's stored bytes lie in a copy of a database file, for tests that
// patch a value or a name in place (same length, so nothing else moves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/format.h"
#include "jet/row.h"
#include "jet/table_def.h"

namespace jet_test {

struct RowBytes {
  size_t begin = 0, end = 0;  // file offsets
};
RowBytes row_bytes(const std::vector<uint8_t>& file, const jet::Format& format, jet::RowId id);

// Overwrites the one occurrence of `from` in the row with `to` (same size).
// False when the row does not hold `from`; throws when it holds it twice.
bool replace_in_row(std::vector<uint8_t>& file, const jet::Format& format, jet::RowId id, std::string_view from,
                    std::string_view to);

// The file offset of the column's 25-byte descriptor (Jet 4 layout), for a
// table whose descriptors lie on its first definition page; throws otherwise.
size_t column_descriptor_at(const std::vector<uint8_t>& file, const jet::Format& format, const jet::TableDef& def,
                            const jet::Column& column);

}  // namespace jet_test
