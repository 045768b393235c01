// `jettool dump`: the whole database as one JSON document in the corpus's golden
// format (format, password flag, every ordinary table with its columns and rows
// in storage order, relationships). Tests compare it with the goldens.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "jet/database.h"
#include "parallel_rows.h"

namespace jettool {

// Binary and OLE values longer than this are written as their length and SHA-256.
inline constexpr size_t kLongestHexValue = 4096;

// Opens `path` read-only and writes its dump to `out`. Errors are jet::Error,
// thrown before or while writing (so `out` may hold part of the document).
// A large table's rows are written with the threads `options` give (the
// same text as from one thread), as `jettool rows` writes them.
void dump(const std::string& path, std::ostream& out, const PieceOptions& options = {});
// Writes the dump of an open database; `file_name` is the "file" member.
void dump(jet::Database& db, std::string_view file_name, std::ostream& out, const PieceOptions& options = {});

}  // namespace jettool
