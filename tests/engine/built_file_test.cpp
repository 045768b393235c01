// The call layer on a file the fixture builder writes, so it is exercised on
// every checkout, corpus or not: the schema lists the tables in the order a
// person expects and the columns in column order, and the data control
// reaches every row with the values the builder was given.
#include <gtest/gtest.h>

#include "engine/ado_connection.h"
#include "engine/connection_string.h"
#include "engine/data_control.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "scratch_dir.h"

namespace {

using engine::ado::adSchemaColumns;
using engine::ado::adSchemaTables;

class BuiltFile : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() / "örnek.mdb";
    fixture::build(db_, file_);
    cn_.ConnectionString = engine::build_connection_string(file_.string());
    cn_.Open();
  }
  void TearDown() override { cn_.Close(); }

  std::vector<std::string> field(engine::ado::SchemaEnum schema, const engine::ado::Restrictions& r,
                                 const char* name) {
    engine::ado::Recordset rs = cn_.OpenSchema(schema, r);
    std::vector<std::string> out;
    for (; !rs.Eof(); rs.MoveNext()) out.push_back(rs.Fields(name).Value());
    rs.Close();
    return out;
  }

  test_support::ScratchDir dir_;
  fixture::Database db_ = fixture::sample_database(4, 25);
  std::filesystem::path file_;
  engine::ado::Connection cn_;
};

TEST_F(BuiltFile, SchemaListsTablesByNameAndColumnsInOrder) {
  // Accented capitals sort beside their base letters: Ç with C, Ü with U.
  EXPECT_EQ(field(adSchemaTables, {std::nullopt, std::nullopt, std::nullopt, "TABLE"}, "TABLE_NAME"),
            (std::vector<std::string>{"Ana", "Çocuk", "Grup", "Türler", "Üye"}));
  for (const fixture::Table& t : db_.tables) {
    std::vector<std::string> want;
    for (const fixture::Column& c : t.columns) want.push_back(c.name);
    EXPECT_EQ(field(adSchemaColumns, {std::nullopt, std::nullopt, t.name, std::nullopt}, "COLUMN_NAME"), want);
  }
}

TEST_F(BuiltFile, DataControlReachesEveryRowWithItsValues) {
  for (const fixture::Table& t : db_.tables) {
    engine::DataControl dc;
    dc.DatabaseName = file_.string();
    dc.RecordSource = t.name;
    dc.Refresh();
    engine::Keyset& rows = *dc.Recordset();
    ASSERT_EQ(rows.size(), t.row_count) << t.name;
    fixture::Row want(t.columns.size());
    // Backwards, so each seek goes to a row other than the last one read.
    for (size_t n = rows.size(); n-- > 0;) {
      want.assign(t.columns.size(), {});
      t.row(n, want);
      ASSERT_TRUE(rows.seek(n));
      for (size_t c = 0; c < t.columns.size(); ++c) {
        jet::Value v = rows.value(c);
        fixture::Type type = t.columns[c].type;
        std::string where = t.name + " row " + std::to_string(n) + " " + t.columns[c].name;
        if (want[c].kind == fixture::Value::kNull && type != fixture::Type::kBoolean) {
          EXPECT_TRUE(v.is_null()) << where;
        } else if (type == fixture::Type::kText || type == fixture::Type::kMemo) {
          EXPECT_EQ(std::string(v.bytes), want[c].bytes) << where;
        } else if (type == fixture::Type::kLong || type == fixture::Type::kInteger) {
          EXPECT_EQ(v.integer, want[c].integer) << where;
        }
      }
    }
  }
}

}  // namespace
