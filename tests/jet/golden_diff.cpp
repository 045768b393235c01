/*
 * Turns two JSON dumps into readable lines, one for each difference found. The top-level fields
 * are compared first, then tables and relationships, each paired by name so that their order in
 * the arrays does not matter. Tables are taken apart down to single cells, while relationships are
 * compared as whole values. Every step reports into one Differ, which keeps the first lines,
 * counts the rest, and is emptied once at the end.
 */
#include "golden_diff.h"

#include <algorithm>
#include <map>

namespace jet_test {
namespace {

using nlohmann::json;

// Text of up to 120 bytes stays whole; a dump of 121 becomes its first 100 bytes and "... (121
// chars)".
std::string brief(const json& v) {
  std::string text = v.dump();
  return text.size() <= 120 ? text : text.substr(0, 100) + "... (" + std::to_string(text.size()) + " chars)";
}

class Differ {
 public:
  explicit Differ(size_t max_lines) : max_(max_lines) {}

  void add(std::string line) {
    if (lines_.size() < max_) lines_.push_back(std::move(line));
    else ++left_out_;
  }
  void compare(const std::string& where, const json& expected, const json& actual) {
    if (expected != actual) add(where + ": expected " + brief(expected) + ", got " + brief(actual));
  }
  // Moves the lines out, so it must be the last call on a Differ.
  std::vector<std::string> take() {
    if (left_out_ != 0) lines_.push_back("... and " + std::to_string(left_out_) + " more differences");
    return std::move(lines_);
  }

 private:
  size_t max_;
  size_t left_out_ = 0;
  std::vector<std::string> lines_;
};

// A missing key, or a value that is no object, reads as null, so an absent member equals an
// explicit null. The result refers into `object` or to the static null, so `object` must outlive
// it.
const json& member(const json& object, const char* key) {
  static const json kMissing;
  return object.is_object() && object.contains(key) ? object.at(key) : kMissing;
}

// Keys are dumped JSON, so a name keeps its quotes in messages and an item without one is filed
// under null. Of items sharing a name, emplace keeps the first.
std::map<std::string, json> by_name(const json& array) {
  std::map<std::string, json> out;
  if (!array.is_array()) return out;
  for (const json& item : array) out.emplace(member(item, "name").dump(), item);
  return out;
}

std::string column_name(const json& columns, size_t i) {
  if (i < columns.size()) return member(columns[i], "name").get<std::string>();
  // Appending, not "#" + string: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary.
  std::string name = "#";
  return name += std::to_string(i);
}

void compare_rows(Differ& d, const std::string& table, const json& expected, const json& actual) {
  const json& columns = member(expected, "columns");
  const json& want = member(expected, "rows");
  const json& got = member(actual, "rows");
  if (!want.is_array() || !got.is_array()) return d.compare(table + " rows", want, got);
  // With 5 rows against 3, this reports the counts and the loop below still compares rows 0 to 2.
  if (want.size() != got.size())
    d.add(table + ": " + std::to_string(got.size()) + " rows, expected " + std::to_string(want.size()));
  for (size_t r = 0; r < std::min(want.size(), got.size()); ++r) {
    if (want[r] == got[r]) continue;
    // Cells pair up by position, so a row of another width is reported whole.
    if (!got[r].is_array() || want[r].size() != got[r].size()) {
      d.compare(table + " row " + std::to_string(r), want[r], got[r]);
      continue;
    }
    for (size_t c = 0; c < want[r].size(); ++c)
      d.compare(table + " row " + std::to_string(r) + " column " + column_name(columns, c), want[r][c], got[r][c]);
  }
}

void compare_table(Differ& d, const std::string& name, const json& expected, const json& actual) {
  std::string table = "table " + name;
  const json& want_columns = member(expected, "columns");
  const json& got_columns = member(actual, "columns");
  if (want_columns.size() != got_columns.size()) d.compare(table + " columns", want_columns, got_columns);
  else
    for (size_t i = 0; i < want_columns.size(); ++i)
      d.compare(table + " column " + std::to_string(i), want_columns[i], got_columns[i]);
  d.compare(table + " row_count", member(expected, "row_count"), member(actual, "row_count"));
  compare_rows(d, table, expected, actual);
}

void compare_named(Differ& d, const char* what, const json& expected, const json& actual, bool deep_tables) {
  auto want = by_name(expected);
  auto got = by_name(actual);
  // Compares the arrays, not the maps: a table listed twice against once gives equal maps, and
  // only this count shows it.
  if (expected.size() != actual.size())
    d.add(std::string(what) + "s: " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size()));
  for (const auto& [name, item] : want) {
    auto it = got.find(name);
    if (it == got.end()) d.add(std::string(what) + " " + name + ": missing");
    else if (deep_tables) compare_table(d, name, item, it->second);
    else d.compare(std::string(what) + " " + name, item, it->second);
  }
  for (const auto& [name, item] : got)
    if (!want.contains(name)) d.add(std::string(what) + " " + name + ": not in the golden");
}

}  // namespace

std::vector<std::string> golden_differences(const json& expected, const json& actual, size_t max_lines) {
  Differ d(max_lines);
  for (const char* key : {"file", "format", "password_protected"})
    d.compare(key, member(expected, key), member(actual, key));
  compare_named(d, "table", member(expected, "tables"), member(actual, "tables"), true);
  compare_named(d, "relationship", member(expected, "relationships"), member(actual, "relationships"), false);
  return d.take();
}

}  // namespace jet_test
