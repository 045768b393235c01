// Singles and doubles that are not finite (personal geodatabases store NaN):
// jettool writes them as the words NaN, Infinity and -Infinity, in the dump as
// JSON strings, and in `rows` as the same words.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "golden_diff.h"
#include "jet/database.h"
#include "row_bytes.h"
#include "tsv.h"
#include "value_text.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The NaN personal geodatabases store has its sign bit set.
const double kStoredNan = std::bit_cast<double>(uint64_t{0xFFF8000000000000});
const double kInf = std::numeric_limits<double>::infinity();

jet::Value real(jet::ValueKind kind, double v) {
  jet::Value value;
  value.kind = kind;
  value.real = v;
  return value;
}

TEST(JettoolValueText, WritesNumbersThatAreNotFiniteAsWords) {
  using K = jet::ValueKind;
  const std::pair<jet::Value, std::string> cases[] = {
      {real(K::kDouble, kStoredNan), "NaN"},
      {real(K::kDouble, std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {real(K::kSingle, kStoredNan), "NaN"},
      {real(K::kDouble, kInf), "Infinity"},
      {real(K::kSingle, kInf), "Infinity"},
      {real(K::kDouble, -kInf), "-Infinity"},
      {real(K::kSingle, -kInf), "-Infinity"},
      {real(K::kDouble, -0.5), "-0.5"},
  };
  for (const auto& [value, word] : cases) {
    std::string text, tsv;
    jettool::append_value_text(text, value);
    jettool::append_tsv_value(tsv, value);
    EXPECT_EQ(text, word);
    EXPECT_EQ(tsv, word);
  }
}

std::string bytes_of(float v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string bytes_of(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

struct Patch {
  size_t row;           // in storage order
  const char* column;
  std::string stored;   // the bytes the corpus file holds (little-endian)
  std::string patched;  // what the copy holds instead
  const char* word;     // how jettool must write it
};

// A copy of jk-types.mdb whose extreme singles and doubles are replaced by
// values that are not finite; the dump must equal the golden but for those
// cells, which become the words.
TEST(JettoolNonFinite, DumpAndRowsWriteTheWordsAndNothingElseChanges) {
  const std::string file = "jk-types.mdb", table = "Müşteri Listesi";
  if (!fs::exists(corpus_dir() / file)) GTEST_SKIP() << "corpus file " << file << " is absent";
  const float fmax = std::numeric_limits<float>::max();
  const double dmax = std::numeric_limits<double>::max();
  const Patch patches[] = {
      {0, "Oran", bytes_of(fmax), bytes_of(static_cast<float>(kStoredNan)), "NaN"},
      {1, "Oran", bytes_of(-fmax), bytes_of(-std::numeric_limits<float>::infinity()), "-Infinity"},
      {0, "Hassas Oran", bytes_of(dmax), bytes_of(kInf), "Infinity"},
      {1, "Hassas Oran", bytes_of(-dmax), bytes_of(kStoredNan), "NaN"},
  };
  std::ifstream golden_in(corpus_dir() / "jk-types.json");
  json expected = json::parse(golden_in);
  json* rows = nullptr;
  std::vector<std::string> columns;
  for (json& t : expected.at("tables"))
    if (t.at("name") == table) {
      rows = &t.at("rows");
      for (const json& c : t.at("columns")) columns.push_back(c.at("name").get<std::string>());
    }
  ASSERT_NE(rows, nullptr);

  std::vector<uint8_t> bytes = read_bytes(corpus_dir() / file);
  {
    auto db = jet::Database::open((corpus_dir() / file).string());
    const jet::Format& format = jet::Format::of(db->version());
    jet::TableDef def = db->table_def(db->table(table));
    jet::RowCursor cursor = db->rows(def);
    for (size_t row = 0; cursor.next() && row < 2; ++row)
      for (const Patch& p : patches) {
        if (p.row != row) continue;
        ASSERT_TRUE(replace_in_row(bytes, format, cursor.id(), p.stored, p.patched)) << p.column << " " << row;
      }
  }
  for (const Patch& p : patches) {
    const size_t column = static_cast<size_t>(std::find(columns.begin(), columns.end(), p.column) - columns.begin());
    rows->at(p.row).at(column) = p.word;
  }
  ScratchDir dir;
  const fs::path copy = dir.path() / file;
  write_bytes(copy, bytes);

  std::ostringstream dumped;
  jettool::dump(copy.string(), dumped);
  const std::vector<std::string> differences = golden_differences(expected, json::parse(dumped.str()));
  EXPECT_TRUE(differences.empty()) << differences.front();

  auto db = jet::Database::open(copy.string());
  std::ostringstream tsv;
  jettool::write_rows_tsv(*db, db->table_def(db->table(table)), {2, false}, tsv);
  std::vector<std::vector<std::string>> cells;
  std::istringstream lines(tsv.str());
  for (std::string line; std::getline(lines, line);) {
    cells.emplace_back();
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) cells.back().push_back(field);
  }
  ASSERT_EQ(cells.size(), 2u);
  for (const Patch& p : patches) {
    const size_t column = static_cast<size_t>(std::find(columns.begin(), columns.end(), p.column) - columns.begin());
    EXPECT_EQ(cells.at(p.row).at(column), p.word) << p.column << " of row " << p.row;
  }
}

}  // namespace
}  // namespace jet_test
