// `jettool dump`: the whole database as one JSON document in the corpus's golden
// format (format, password flag, every ordinary table with its columns and rows
// in storage order, relationships). Tests compare it with the goldens.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "jet/database.h"

namespace jettool {

// Binary and OLE values longer than this are written as their length and SHA-256.
inline constexpr size_t kLongestHexValue = 4096;

// Opens `path` read-only and writes its dump to `out`. Errors are jet::Error,
// thrown before or while writing (so `out` may hold part of the document).
void dump(const std::string& path, std::ostream& out);
// Writes the dump of an open database; `file_name` is the "file" member.
void dump(jet::Database& db, std::string_view file_name, std::ostream& out);

}  // namespace jettool
