// Column types of ACE files that no file of the corpus holds, or holds only
// in the usual way, made by changing a copy of a corpus file in place: a
// Large Number (an 8-byte currency column retyped, whose raw values are then
// known from the golden, and one value set to the largest and one to the
// smallest 64-bit integer), and complex columns whose ComplexID names nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "jet/database.h"
#include "jet/error.h"
#include "row_bytes.h"

namespace jet_test {
namespace {

using nlohmann::json;

constexpr const char* kNorthwind = "ace/spider__Northwind_2007.accdb";

// "12.3400" as 123400.
int64_t ten_thousandths(const std::string& currency) {
  std::string digits;
  for (char c : currency)
    if (c != '.') digits.push_back(c);
  return std::stoll(digits);
}

const json& golden_table(const json& golden, const std::string& name) {
  for (const json& t : golden.at("tables"))
    if (t.at("name") == name) return t;
  throw std::runtime_error("no table " + name);
}

json dump_bytes(std::vector<uint8_t> bytes) {
  auto db = jet::Database::open(jet::memory_file(std::move(bytes), "copy.accdb"));
  std::ostringstream out;
  jettool::dump(*db, "copy.accdb", out);
  return json::parse(out.str());
}

class AceTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(corpus_dir() / kNorthwind)) GTEST_SKIP() << "corpus file " << kNorthwind << " is absent";
    bytes_ = read_bytes(corpus_dir() / kNorthwind);
    std::ifstream in(std::filesystem::path(corpus_dir() / kNorthwind).replace_extension(".json"));
    golden_ = json::parse(in);
    db_ = jet::Database::open(jet::memory_file(bytes_, "original.accdb"));
  }
  // The descriptor of `column` of `table` in bytes_, and the column.
  size_t descriptor(const char* table, const char* column, jet::Column& out) {
    const jet::TableDef def = db_->table_def(db_->table(table));
    out = def.columns.at(static_cast<size_t>(def.find_column(column)));
    return column_descriptor_at(bytes_, db_->cache().format(), def, out);
  }

  std::vector<uint8_t> bytes_;
  json golden_;
  std::unique_ptr<jet::Database> db_;
};

TEST_F(AceTypes, LargeNumberIsTheFullSigned64BitValue) {
  jet::Column cost;
  const size_t at = descriptor("Products", "Standard Cost", cost);
  ASSERT_EQ(bytes_.at(at), 0x05) << "a currency column was expected";
  bytes_.at(at) = 0x13;
  // The first two rows get the extremes, beyond a double's 53 bits.
  const jet::TableDef def = db_->table_def(db_->table("Products"));
  jet::RowCursor rows = db_->rows(def);
  const int64_t planted[2] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min() + 1};
  for (int64_t v : planted) {
    ASSERT_TRUE(rows.next());
    std::span<const uint8_t> stored;
    ASSERT_TRUE(rows.stored_bytes(static_cast<size_t>(def.find_column("Standard Cost")), stored));
    const size_t file_at = size_t{rows.row_page().number()} * rows.row_page().bytes().size() +
                           static_cast<size_t>(stored.data() - rows.row_page().data());
    std::memcpy(&bytes_.at(file_at), &v, 8);
  }

  const json& want = golden_table(golden_, "Products");
  const json got = golden_table(dump_bytes(bytes_), "Products");
  const size_t column = static_cast<size_t>(def.find_column("Standard Cost"));
  EXPECT_EQ(got.at("columns").at(column).at("type"), "bigint");
  EXPECT_EQ(got.at("columns").at(column).at("size"), 8);
  ASSERT_EQ(got.at("rows").size(), want.at("rows").size());
  for (size_t r = 0; r < want.at("rows").size(); ++r) {
    const json& v = got.at("rows").at(r).at(column);
    const json& currency = want.at("rows").at(r).at(column);
    if (currency.is_null()) {
      EXPECT_TRUE(v.is_null()) << "row " << r;
      continue;
    }
    ASSERT_TRUE(v.is_number_integer()) << "row " << r << ": " << v;
    const int64_t expected = r < 2 ? planted[r] : ten_thousandths(currency.get<std::string>());
    EXPECT_EQ(v.get<int64_t>(), expected) << "row " << r;
  }
}

TEST_F(AceTypes, ComplexIdNamingNoColumnIsDamage) {
  jet::Column attachments;
  const size_t at = descriptor("Employees", "Attachments", attachments);
  ASSERT_EQ(bytes_.at(at), 0x12) << "a complex column was expected";
  const uint32_t nowhere = 0x7FFF0000;
  std::memcpy(&bytes_.at(at + 0x0B), &nowhere, 4);
  try {
    dump_bytes(bytes_);
    FAIL() << "a complex column without its MSysComplexColumns row was dumped";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049);
    EXPECT_NE(e.description().find("Attachments"), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace jet_test
