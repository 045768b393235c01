// The independent readers the write tests ask about a file we changed:
// mdbtools (mdb-json, one row a line) and mdb-reader (npm, run with node).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jet_test {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with these arguments (no shell) and collects its output.
CommandResult run_command(const std::vector<std::string>& argv);

// Rows of `table` as mdbtools scans them; throws std::runtime_error when
// mdb-json fails or is not installed.
size_t mdbtools_row_count(const std::filesystem::path& file, const std::string& table);

// Rows of every ordinary table as mdb-reader scans them; throws when node or
// the package is missing.
std::map<std::string, size_t> mdb_reader_row_counts(const std::filesystem::path& file);

// The same for every table, system tables (an ACE file's flat tables)
// included; a table mdb-reader fails to read has no count. Throws when node
// or the package is missing or the file cannot be opened.
std::map<std::string, std::optional<size_t>> mdb_reader_table_counts(const std::filesystem::path& file);

}  // namespace jet_test
