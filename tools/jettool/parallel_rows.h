// A whole table's rows written as text by several threads at once: the data
// pages are cut into pieces of consecutive pages, each thread (with its own
// open of the file) writes the pieces it takes, and the texts are put out in
// storage order, so the output is what one cursor writes, only sooner.
// `jettool rows` and `jettool dump` share it, each with its own row format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "jet/database.h"

namespace jettool {

// The text of rows in one format.
class PieceWriter {
 public:
  virtual ~PieceWriter() = default;
  // Appends the text of every row `cursor` gives to `text`, adding one to
  // `rows` as each row starts. On a failure `text` keeps what was written
  // before it (the part of a row included), as a single cursor's output would.
  virtual void write(jet::RowCursor& cursor, std::string& text, uint64_t& rows) = 0;
};

struct PieceOptions {
  unsigned threads = 1;
  size_t chunk_pages = 64;
  // Smaller tables are done by the caller's thread before the others would
  // have opened the file.
  size_t threaded_from_pages = 512;
};

// True when a table of `data_pages` data pages of `db` is worth writing with
// threads under these options.
bool takes_threads(const jet::Database& db, size_t data_pages, const PieceOptions& options);

// Writes the rows of `cursor` (the caller's cursor over the whole table) in
// pieces with `options.threads` threads, each with a writer from `make`, and
// hands each piece's text and row count to `put` in storage order. A piece
// that failed is handed over with the text before the failure, and then its
// error is raised, as the single cursor would raise it. Together the threads'
// page caches keep to one cache's budget (the caller's included), so a table
// of long values is not held once a thread.
void write_in_pieces(jet::Database& db, const jet::TableDef& def, jet::RowCursor& cursor, const PieceOptions& options,
                     const std::function<std::unique_ptr<PieceWriter>()>& make,
                     const std::function<void(std::string_view text, uint64_t rows)>& put);

}  // namespace jettool
