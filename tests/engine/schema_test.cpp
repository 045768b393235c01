/*
 * Compares the table and column listings of OpenSchema with the goldens, then checks the record
 * set's own errors. The corpus tests connect through open() and read one field of a listing
 * through column_of(), and they skip when the corpus is absent. The last test builds its record
 * set from literals, so it runs without the corpus.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "engine/ado_connection.h"
#include "engine/connection_string.h"
#include "engine/name_order.h"
#include "goldens.h"
#include "jet/error.h"

namespace {

using engine::ado::adSchemaColumns;
using engine::ado::adSchemaTables;
using engine::ado::Restrictions;

// Returns one value per row in the order the rows arrive, so callers can check order as well as
// content.
std::vector<std::string> column_of(engine::ado::Connection& cn, engine::ado::SchemaEnum schema,
                                   const Restrictions& r, const char* field) {
  engine::ado::Recordset rs = cn.OpenSchema(schema, r);
  std::vector<std::string> out;
  while (!rs.Eof()) {
    out.push_back(rs.Fields(field).Value());
    rs.MoveNext();
  }
  rs.Close();
  return out;
}

void open(engine::ado::Connection& cn, const std::string& file) {
  cn.ConnectionString = engine::build_connection_string(engine_test::corpus_file(file).string());
  cn.Open();
}

TEST(SchemaTables, TableTypeSelectsTheOrdinaryTablesInNameOrder) {
  SKIP_WITHOUT_CORPUS();
  const engine::NameOrder order;
  // With no goldens the loop below would pass without comparing anything.
  ASSERT_GE(engine_test::goldens().size(), 30u) << "the goldens did not load";
  for (const engine_test::Golden& g : engine_test::goldens()) {
    // open() supplies no password, so protected files are left out.
    if (g.password_protected) continue;
    engine::ado::Connection cn;
    open(cn, g.file);
    const auto names = column_of(cn, adSchemaTables, {std::nullopt, std::nullopt, std::nullopt, "Table"}, "TABLE_NAME");
    // A multiset makes a table listed twice fail, which a set would hide; the order is checked
    // separately.
    std::multiset<std::string> expected;
    for (const auto& t : g.tables) expected.insert(t.name);
    EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()), expected) << g.file;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [&](auto& a, auto& b) { return order.less(a, b); }))
        << g.file;
    for (const char* type : {"TABLE", "table"})
      EXPECT_EQ(column_of(cn, adSchemaTables, {std::nullopt, std::nullopt, std::nullopt, type}, "TABLE_NAME"), names)
          << g.file << " " << type;
    cn.Close();
  }
}

TEST(SchemaTables, UnsetTypeListsSystemAndLinkedTablesUnderTheirOwnTypes) {
  SKIP_WITHOUT_CORPUS();
  engine::ado::Connection cn;
  open(cn, "jk-linked.mdb");
  // The restrictions go by position: the third is the table name, the fourth the type, and nullopt
  // leaves one open.
  engine::ado::Recordset rs = cn.OpenSchema(adSchemaTables, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  std::set<std::pair<std::string, std::string>> rows;
  for (; !rs.Eof(); rs.MoveNext()) {
    EXPECT_TRUE(rs.Fields("TABLE_CATALOG").IsNull());
    rows.emplace(rs.Fields("TABLE_NAME").Value(), rs.Fields("TABLE_TYPE").Value());
  }
  EXPECT_TRUE(rows.count({"Yerel Kayıtlar", "TABLE"}));
  EXPECT_TRUE(rows.count({"Bağlı Boş Tablo", "LINK"}));
  EXPECT_TRUE(rows.count({"MSysObjects", "SYSTEM TABLE"}));
  // An empty text is a restriction of its own, not "no restriction".
  EXPECT_TRUE(column_of(cn, adSchemaTables, {std::nullopt, std::nullopt, std::nullopt, ""}, "TABLE_NAME").empty());
}

TEST(SchemaColumns, ListsEachTablesColumnsInColumnOrder) {
  SKIP_WITHOUT_CORPUS();
  for (const engine_test::Golden& g : engine_test::goldens()) {
    if (g.password_protected) continue;
    engine::ado::Connection cn;
    open(cn, g.file);
    // Vector equality also catches a missing, repeated or misplaced column.
    for (const auto& t : g.tables)
      EXPECT_EQ(column_of(cn, adSchemaColumns, {std::nullopt, std::nullopt, t.name}, "COLUMN_NAME"), t.columns)
          << g.file << " " << t.name;
  }
}

TEST(SchemaColumns, NameOfNoTableGivesNoRowsAndNoError) {
  SKIP_WITHOUT_CORPUS();
  engine::ado::Connection cn;
  open(cn, "jk-linked.mdb");
  // The linked table is listed by adSchemaTables as LINK, yet it gives no columns here, just like
  // an unknown or empty name.
  for (const char* name : {"Olmayan Tablo", "", "Bağlı Boş Tablo"})
    EXPECT_TRUE(column_of(cn, adSchemaColumns, {std::nullopt, std::nullopt, name}, "COLUMN_NAME").empty()) << name;
  // Letter case of the name does not matter.
  const auto exact = column_of(cn, adSchemaColumns, {std::nullopt, std::nullopt, "Yerel Kayıtlar"}, "COLUMN_NAME");
  // Two empty results would compare equal below and prove nothing.
  EXPECT_FALSE(exact.empty());
  // The dotless ı stays as it is while the other letters change case, so the match needs no
  // Turkish casing rule.
  EXPECT_EQ(column_of(cn, adSchemaColumns, {std::nullopt, std::nullopt, "YEREL KAYıTLAR"}, "COLUMN_NAME"), exact);
}

TEST(Recordset, ReportsMisuseWithNumbers) {
  // One row: the first MoveNext reaches the end without an error, and only the second, made at the
  // end, throws 3021.
  engine::ado::Recordset rs({"TABLE_NAME"}, {{std::string("a")}});
  EXPECT_EQ(rs.Fields("table_name").Value(), "a");
  EXPECT_THROW(rs.Fields("COLUMN_NAME"), jet::Error);
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  try {
    rs.MoveNext();
    // FAIL returns from the test instead of throwing, so the handler sees only what MoveNext
    // throws.
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3021);
  }
}

}  // namespace
