#include "engine/data_control.h"

#include <fstream>

#include <gtest/gtest.h>

#include "goldens.h"
#include "jet/database.h"
#include "jet/error.h"

namespace {

int refresh_error(engine::DataControl& dc) {
  try {
    dc.Refresh();
  } catch (const jet::Error& e) {
    return e.number();
  }
  return 0;
}

// Text and whole-number cells compared with the golden: enough to show the
// keyset reaches every row, in storage order, and the right row's values.
void expect_row(engine::Keyset& rows, size_t index, const nlohmann::json& golden, const std::string& where) {
  ASSERT_TRUE(rows.seek(index)) << where;
  for (size_t c = 0; c < rows.columns().size(); ++c) {
    const jet::Value v = rows.value(c);
    const nlohmann::json& g = golden.at(c);
    if (v.kind == jet::ValueKind::kText) {
      EXPECT_EQ(std::string(v.bytes), g.get<std::string>()) << where << " column " << c;
    } else if (v.kind == jet::ValueKind::kInteger) {
      EXPECT_EQ(v.integer, g.get<int64_t>()) << where << " column " << c;
    } else if (v.kind == jet::ValueKind::kNull) {
      EXPECT_TRUE(g.is_null()) << where << " column " << c;
    }
  }
}

TEST(DataControl, RefreshShowsEveryRowOfEveryTable) {
  SKIP_WITHOUT_CORPUS();
  for (const engine_test::Golden& g : engine_test::goldens()) {
    if (g.password_protected) continue;
    for (const auto& t : g.tables) {
      engine::DataControl dc;
      dc.DatabaseName = engine_test::corpus_file(g.file).string();
      dc.RecordSource = t.name;
      dc.Refresh();
      engine::Keyset& rows = *dc.Recordset();
      while (rows.fetch(100) > 0) {
      }
      ASSERT_TRUE(rows.complete());
      ASSERT_EQ(rows.size(), t.rows.size()) << g.file << " " << t.name;
      ASSERT_EQ(rows.columns().size(), t.columns.size());
      // Backwards, so each seek goes to a row other than the last one read.
      for (size_t i = rows.size(); i-- > 0;) expect_row(rows, i, t.rows[i], g.file + " " + t.name + " row " + std::to_string(i));
    }
  }
}

TEST(DataControl, StartsEmptyWithItsSettings) {
  engine::DataControl dc;
  EXPECT_EQ(dc.Connect, "Access 2000;");
  EXPECT_EQ(dc.Caption, "Data1");
  EXPECT_TRUE(dc.DatabaseName.empty());
  EXPECT_TRUE(dc.RecordSource.empty());
  EXPECT_EQ(dc.Recordset(), nullptr);
}

TEST(DataControl, RefreshFailuresCarryNumbersAndKeepThePreviousRecordSet) {
  SKIP_WITHOUT_CORPUS();
  engine::DataControl dc;
  dc.RecordSource = "Table1";
  EXPECT_EQ(refresh_error(dc), 3024);  // no database chosen
  dc.DatabaseName = engine_test::corpus_file("testV2000.mdb").string();
  dc.Refresh();
  const engine::Keyset* shown = dc.Recordset();
  ASSERT_NE(shown, nullptr);

  struct Case {
    const char* file;
    const char* table;
    int number;
  } cases[] = {
      {"testV2000.mdb", "Olmayan", 3078},
      {"jk-linked.mdb", "Bağlı Boş Tablo", 3251},
      {"V2000_with-password.mdb", "Table1", 3031},
      {"missing.mdb", "Table1", 3024},
  };
  for (const Case& c : cases) {
    dc.DatabaseName = engine_test::corpus_file(c.file).string();
    dc.RecordSource = c.table;
    EXPECT_EQ(refresh_error(dc), c.number) << c.file << " " << c.table;
    EXPECT_EQ(dc.Recordset(), shown);
  }
}

// Marks a row deleted in the file itself, as another program deleting it would.
void delete_row_in_file(const std::filesystem::path& file, jet::RowId id) {
  constexpr uint32_t kPageSize = 4096, kOffsetTable = 14;  // Jet 4 data page
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto at = static_cast<std::streamoff>(id.page) * kPageSize + kOffsetTable + 2 * id.row;
  unsigned char entry[2];
  f.seekg(at);
  f.read(reinterpret_cast<char*>(entry), 2);
  entry[1] |= 0xC0;
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(entry), 2);
}

TEST(DataControl, RowDeletedAfterTheRefreshNoLongerSeeks) {
  SKIP_WITHOUT_CORPUS();
  engine_test::ScratchDir dir;
  const auto copy = dir.path() / "copy.mdb";
  std::filesystem::copy_file(engine_test::corpus_file("testV2000.mdb"), copy);

  engine::DataControl dc;
  dc.DatabaseName = copy.string();
  dc.RecordSource = "Table1";
  dc.Refresh();
  engine::Keyset& rows = *dc.Recordset();
  ASSERT_EQ(rows.size(), 2u);

  jet::RowId first;
  {
    auto db = jet::Database::open(copy.string());
    const jet::TableDef def = db->table_def(*db->find("Table1"));
    jet::RowCursor cursor = db->rows(def);
    ASSERT_TRUE(cursor.next());
    first = cursor.id();
  }
  delete_row_in_file(copy, first);
  rows.reread();
  EXPECT_FALSE(rows.seek(0));
  EXPECT_TRUE(rows.seek(1));
}

}  // namespace
