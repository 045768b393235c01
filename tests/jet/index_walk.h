// A walk over every index of every table: each index must hold one entry for
// each live row (rows whose key is all NULL may be left out of an index that
// ignores nulls), no entry for anything else, in key then row-pointer order;
// node pages must copy the last entry of each child and leaves must be linked
// in order; and an ordinary table's stored row count must be the number of
// rows it holds. The engine's integrity check runs too (jet/integrity_check.h),
// so every page is accounted for, no page in use is marked free, and long
// values and overflow rows end where they should.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace jet_test {

// One line per problem found (those of the integrity check start "check:");
// empty when every index agrees with its rows and the file is whole.
std::vector<std::string> index_problems(const std::filesystem::path& file);

// The problems of `changed` that `original` does not have already: what a
// write did to a real file, whose own faults (a stale row count of a system
// table Access left) are not the write's.
std::vector<std::string> new_problems(const std::filesystem::path& changed, const std::filesystem::path& original);

}  // namespace jet_test
