// Tab-separated output for scripts: one record a line, fields separated by one
// tab. Inside a field a backslash is written \\, a tab \t, a line feed \n and a
// carriage return \r; a NULL value is \N, so no field ever holds a raw tab or
// line break and NULL differs from the text "\N" (written \\N).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "jet/database.h"

namespace jettool {

void append_tsv_field(std::string& out, std::string_view text);
void append_tsv_value(std::string& out, const jet::Value& v);

// The threads a whole table's rows are written with by default: up to four,
// as the machine has cores.
unsigned default_row_threads();

struct RowsOptions {
  std::optional<uint64_t> limit;  // at most this many rows
  bool header = true;             // a first line of column names
  // Without a limit, a table of at least `threaded_from_pages` data pages
  // (more than one piece) is written by this many threads, each taking
  // `chunk_pages` consecutive data pages at a time (1: by this thread
  // alone). The output is the same either way; a small table is done before
  // the threads would have opened the file.
  unsigned threads = 1;
  size_t chunk_pages = 64;
  size_t threaded_from_pages = 512;
};

// Writes the rows of `def` in storage order.
void write_rows_tsv(jet::Database& db, const jet::TableDef& def, const RowsOptions& options, std::ostream& out);

}  // namespace jettool
