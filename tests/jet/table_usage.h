// The pages each table of a file lists in its usage maps, system and flat
// tables included, for the tests of what an emptying gives back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace jet_test {

struct TablePages {
  std::vector<uint32_t> owned, long_values, index;  // index: below the roots
  std::set<uint32_t> roots;
  uint32_t stored_rows = 0;
  bool operator==(const TablePages&) const = default;
  std::vector<uint32_t> all() const;
};

// Every table of the file (ordinary, system and flat tables), by name.
std::map<std::string, TablePages> pages_of_every_table(const std::filesystem::path& file);

// The flat tables of the named tables' complex columns, in column order.
std::vector<std::string> flat_tables_of(const std::filesystem::path& file, const std::vector<std::string>& owners);

}  // namespace jet_test
