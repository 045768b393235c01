// A walk over every index of every table: each index must hold one entry for
// each live row (rows whose key is all NULL may be left out of an index that
// ignores nulls), no entry for anything else, in key then row-pointer order;
// node pages must copy the last entry of each child and leaves must be linked
// in order; and an ordinary table's stored row count must be the number of
// rows it holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace jet_test {

// One line per problem found; empty when every index agrees with its rows.
std::vector<std::string> index_problems(const std::filesystem::path& file);

}  // namespace jet_test
