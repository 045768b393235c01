// The commands of jettool: tables, columns and rows, each writing
// tab-separated text (see tsv.h) to a stream, and empty. Errors are jet::Error.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "jet/database.h"
#include "tsv.h"

namespace jettool {

// Opens the file for reading; where the file system refuses locks, says on
// standard error that it is read without one.
std::unique_ptr<jet::Database> open_to_read(const std::string& path);

// The ordinary tables, one name a line, in catalog order.
void list_tables(const std::string& path, std::ostream& out);
// A header line, then one line a column in column order:
// name, type, size, precision, scale (both empty unless numeric), autonumber, nullable.
void list_columns(const std::string& path, const std::string& table, std::ostream& out);
void list_rows(const std::string& path, const std::string& table, const RowsOptions& options, std::ostream& out);
// Empties the table in the file, opened for writing; prints nothing on success.
void empty(const std::string& path, const std::string& table);

}  // namespace jettool
