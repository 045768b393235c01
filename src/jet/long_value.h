// Memo and OLE values: a 12-byte header in the row, then the data inline, in
// one row of a long-value (LVAL) page, or along a chain of LVAL rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/page_cache.h"
#include "jet/table_def.h"

namespace jet {

// Appends the raw bytes of the long value whose in-row part is `in_row` (which
// lies on page `row_page`, for error messages). Lengths past the file's size,
// broken or cyclic chains are error 3049.
void read_long_value(PageCache& cache, std::span<const uint8_t> in_row, uint32_t row_page, std::string& out);

// The same, but appends at most `limit` bytes of the value, reading no page
// past them; returns the value's full length. A chain is checked only as far
// as it is read.
uint32_t read_long_value_prefix(PageCache& cache, std::span<const uint8_t> in_row, uint32_t row_page, size_t limit,
                                std::string& out);

// Whether the page holds long values: a data page whose owner field reads "LVAL".
bool is_long_value_page(const Page& page);
// Error 3049 unless the page holds long values and has each of the rows.
void check_long_value_rows(const Page& page, const Format& format, std::span<const uint8_t> rows);

// The LVAL rows (page, row) that hold the value's data, in chain order; empty
// for an inline value. Same checks as read_long_value.
std::vector<PageRow> long_value_rows(PageCache& cache, std::span<const uint8_t> in_row, uint32_t row_page);

}  // namespace jet
