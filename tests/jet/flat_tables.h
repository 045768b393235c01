// What the tests check of the hidden flat tables that hold an ACE file's
// complex values, as our reader sees them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace jet_test {

struct FlatCount {
  size_t rows = 0;    // rows a scan finds
  size_t stored = 0;  // the count the table definition keeps
};

// Every flat table some complex column keeps its values in, by name.
std::map<std::string, FlatCount> flat_table_counts(const std::filesystem::path& file);

// One line per flat-table row whose key no row of the owning table holds.
std::vector<std::string> orphan_flat_rows(const std::filesystem::path& file);

}  // namespace jet_test
