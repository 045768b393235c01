// The text `jettool dump` writes for a file, and one table's part of it, for
// tests that compare what an emptying left of the other tables.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "dump.h"

namespace jet_test {

inline std::string dump_of(const std::filesystem::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  return out.str();
}

// One table's rows in the dump, found by its name line.
inline std::string rows_in_dump(const std::string& dump, const std::string& table) {
  size_t at = dump.find("{\"name\": \"" + table + "\"");
  if (at == std::string::npos) return "";
  return dump.substr(at, dump.find("\"row_count\"", at) - at);
}

}  // namespace jet_test
