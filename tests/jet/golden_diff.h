// Compares a dump with its golden as JSON values and describes the differences
// in a few lines a person can act on: which table, row, column, and the two
// values. Tables are matched by name; relationships by name.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace jet_test {

// Empty when equal; otherwise at most `max_lines` lines (the last one says how
// many more were left out).
std::vector<std::string> golden_differences(const nlohmann::json& expected, const nlohmann::json& actual,
                                            size_t max_lines = 40);

}  // namespace jet_test
