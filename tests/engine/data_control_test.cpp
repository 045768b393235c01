#include "engine/data_control.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_sets.h"
#include "goldens.h"
#include "jet/database.h"
#include "jet/error.h"
#include "row_deletion.h"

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
// (The golden lists a complex column's values, where a row holds its key.)
void expect_row(engine::Keyset& rows, size_t index, const nlohmann::json& golden, const std::string& where) {
  ASSERT_TRUE(rows.seek(index)) << where;
  for (size_t c = 0; c < rows.columns().size(); ++c) {
    const nlohmann::json& g = golden.at(c);
    if (rows.columns()[c].type() == jet::ColumnType::kComplex) continue;
    const jet::Value v = rows.value(c);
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
      ASSERT_EQ(rows.size(), t.rows.size()) << g.file << " " << t.name;
      ASSERT_EQ(rows.columns().size(), t.columns.size());
      // Backwards, so each seek goes to a row other than the last one read.
      for (size_t i = rows.size(); i-- > 0;) expect_row(rows, i, t.rows[i], g.file + " " + t.name + " row " + std::to_string(i));
    }
  }
}

// The keyset finds row i where a walk of the table meets its i-th row, and
// keeps one location per data page that holds rows, not one per row.
TEST(DataControl, KeysetKeepsOneLocationPerDataPage) {
  SKIP_WITHOUT_CORPUS();
  for (const engine_test::Golden& g : engine_test::goldens()) {
    if (g.password_protected) continue;
    for (const auto& t : g.tables) {
      const std::string where = g.file + " " + t.name;
      engine::DataControl dc;
      dc.DatabaseName = engine_test::corpus_file(g.file).string();
      dc.RecordSource = t.name;
      dc.Refresh();
      const engine::Keyset& rows = *dc.Recordset();

      auto db = jet::Database::open(dc.DatabaseName);
      const jet::TableDef def = db->table_def(*db->find(t.name));
      jet::RowCursor walk = db->rows(def);
      // Counting reads every data page but keeps none of them cached.
      const size_t cached = db->cache().cached_pages();
      std::array<uint64_t, 4> live;
      for (size_t i = 0; i < walk.data_pages().size(); ++i) walk.live_slots_at(i, live);
      EXPECT_EQ(db->cache().cached_pages(), cached) << where;
      std::set<uint32_t> pages;
      size_t i = 0;
      for (; walk.next(); ++i) {
        ASSERT_LT(i, rows.size()) << where;
        ASSERT_EQ(rows.location(i), walk.id()) << where << " row " << i;
        pages.insert(walk.id().page);
      }
      EXPECT_EQ(i, rows.size()) << where;
      EXPECT_EQ(rows.page_entries(), pages.size()) << where;
      // Pages of small rows hold dozens of them: far less than a byte a row.
      if (rows.size() >= 100 && rows.size() >= 10 * pages.size()) {
        EXPECT_LT(rows.located_bytes(), rows.size()) << where;
      }
    }
  }
}

size_t code_points(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char b : utf8) n += (b & 0xC0) != 0x80;
  return n;
}

// Drops the last UTF-8 character (it may be one cut in two by a bounded read).
std::string_view without_last_character(std::string_view utf8) {
  if (utf8.empty()) return utf8;
  size_t end = utf8.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

// A memo read for a cell is only its start, yet at least as much as asked
// for: short ones whole, long ones (the longest on page chains) a prefix of
// the golden, never more than a few bytes a character past the limit. Of an
// OLE value only the length is read.
TEST(DataControl, LongValuesReadOnlyAsFarAsACellNeeds) {
  SKIP_WITHOUT_CORPUS();
  size_t cut_seen = 0, ole_seen = 0;
  for (const engine_test::Golden& g : engine_test::goldens()) {
    if (g.password_protected) continue;
    for (const auto& t : g.tables) {
      engine::DataControl dc;
      dc.DatabaseName = engine_test::corpus_file(g.file).string();
      dc.RecordSource = t.name;
      dc.Refresh();
      engine::Keyset& rows = *dc.Recordset();
      for (size_t c = 0; c < rows.columns().size(); ++c) {
        if (rows.columns()[c].type() == jet::ColumnType::kOle) {
          for (size_t i = 0; i < rows.size(); ++i) {
            const nlohmann::json& want = t.rows[i].at(c);
            if (want.is_null()) continue;
            const size_t length = want.is_object() ? want.at("len").get<size_t>() : want.get<std::string>().size() / 2;
            ASSERT_TRUE(rows.seek(i));
            bool cut = false;
            const jet::Value v = rows.value_prefix(c, 512, cut);
            EXPECT_TRUE(v.bytes.empty()) << g.file << " row " << i;
            EXPECT_EQ(static_cast<size_t>(v.integer), length) << g.file << " row " << i;
            EXPECT_EQ(cut, length > 0) << g.file << " row " << i;
            ole_seen += length > 0;
          }
        }
        if (rows.columns()[c].type() != jet::ColumnType::kMemo) continue;
        for (size_t i = 0; i < rows.size(); ++i) {
          const nlohmann::json& want = t.rows[i].at(c);
          if (want.is_null()) continue;
          const std::string whole = want.get<std::string>();
          for (size_t limit : {size_t{5}, size_t{512}}) {
            const std::string where = g.file + " " + t.name + " row " + std::to_string(i) + " limit " + std::to_string(limit);
            ASSERT_TRUE(rows.seek(i));
            bool cut = false;
            const jet::Value v = rows.value_prefix(c, limit, cut);
            const std::string got(v.bytes);
            if (!cut) {
              EXPECT_EQ(got, whole) << where;
              continue;
            }
            ++cut_seen;
            EXPECT_GT(code_points(whole), limit) << where;
            EXPECT_GT(code_points(got), limit) << where;
            EXPECT_LE(got.size(), 3 * 4 * (limit + 1)) << where;  // UTF-8 of at most 4(limit+1) stored bytes
            EXPECT_EQ(whole.rfind(without_last_character(got), 0), 0u) << where;
          }
        }
      }
    }
  }
  EXPECT_GT(cut_seen, 10u);
  EXPECT_GT(ole_seen, 3u);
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

// The rows are counted from the data pages, whatever the table's definition
// says it holds (Access does not always keep that count up to date).
TEST(DataControl, RowCountComesFromTheDataPagesNotTheStoredCount) {
  SKIP_WITHOUT_CORPUS();
  engine_test::ScratchDir dir;
  const auto copy = dir.path() / "copy.mdb";
  std::filesystem::copy_file(engine_test::corpus_file("compIndexTestV2000.mdb"), copy);
  uint32_t tdef = 0;
  {
    auto db = jet::Database::open(copy.string());
    tdef = db->find("Table1")->tdef_page;
  }
  for (uint32_t stored : {0u, 7u, 100000u}) {
    {
      constexpr uint32_t kPageSize = 4096, kRowCount = 0x10;  // Jet 4 table definition
      std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(tdef) * kPageSize + kRowCount);
      const unsigned char bytes[4] = {static_cast<unsigned char>(stored), static_cast<unsigned char>(stored >> 8),
                                      static_cast<unsigned char>(stored >> 16), static_cast<unsigned char>(stored >> 24)};
      f.write(reinterpret_cast<const char*>(bytes), 4);
    }
    {
      auto db = jet::Database::open(copy.string());
      ASSERT_EQ(db->table_def(*db->find("Table1")).row_count, stored);  // the definition now says so
    }
    engine::DataControl dc;
    dc.DatabaseName = copy.string();
    dc.RecordSource = "Table1";
    dc.Refresh();
    EXPECT_EQ(dc.Recordset()->size(), 512u) << stored;
  }
}

// Rows deleted by another program after the refresh no longer seek; every
// other row still gives its golden values, in tables of one or many pages.
TEST(DataControl, RowsDeletedAfterTheRefreshNoLongerSeek) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const char* file;
    const char* table;
    std::vector<size_t> deleted;
  } cases[] = {
      {"testV2000.mdb", "Table1", {0}},
      {"jk-wide.mdb", "Geniş Tablo", {0, 1, 499, 998, 999}},
      {"compIndexTestV2000.mdb", "Table1", {3, 200, 511}},
      {"delTestV2000.mdb", "Table", {1}},  // a page that already had deleted rows before the refresh
  };
  for (const Case& c : cases) {
    const engine_test::GoldenTable* golden = nullptr;
    for (const engine_test::Golden& g : engine_test::goldens()) {
      for (const auto& t : g.tables) {
        if (g.file == c.file && t.name == c.table) golden = &t;
      }
    }
    ASSERT_NE(golden, nullptr) << c.file;
    engine_test::ScratchDir dir;
    const auto copy = dir.path() / "copy.mdb";
    std::filesystem::copy_file(engine_test::corpus_file(c.file), copy);

    engine::DataControl dc;
    dc.DatabaseName = copy.string();
    dc.RecordSource = c.table;
    dc.Refresh();
    engine::Keyset& rows = *dc.Recordset();
    ASSERT_EQ(rows.size(), golden->rows.size());
    EXPECT_FALSE(rows.reread());  // nothing changed yet

    std::vector<jet::RowId> ids;
    {
      auto db = jet::Database::open(copy.string());
      const jet::TableDef def = db->table_def(*db->find(c.table));
      jet::RowCursor cursor = db->rows(def);
      while (cursor.next()) ids.push_back(cursor.id());
    }
    ASSERT_EQ(ids.size(), rows.size());
    for (size_t i : c.deleted) engine_test::delete_row_in_file(copy, ids[i]);
    EXPECT_TRUE(rows.reread()) << c.file;
    for (size_t i = rows.size(); i-- > 0;) {
      const std::string where = std::string(c.file) + " row " + std::to_string(i);
      if (std::find(c.deleted.begin(), c.deleted.end(), i) != c.deleted.end()) {
        EXPECT_FALSE(rows.seek(i)) << where;
      } else {
        expect_row(rows, i, golden->rows[i], where);
      }
    }
  }
}

// A data page in the middle of a long table claims more slots than a row
// pointer can address: the refresh fails with 3049 naming that page, rather
// than showing the rows before it as if they were the whole table.
TEST(DataControl, DamagedDataPageFailsTheRefreshNamingIt) {
  engine_test::ScratchDir dir;
  const auto file = dir.path() / "uzun.mdb";
  fixture::build(fixture::bench_database(5, 30000), file);
  uint32_t page = 0;
  uint64_t at = 0;
  {
    auto db = jet::Database::open(file.string());
    const jet::TableDef def = db->table_def(db->table("Ana"));
    const jet::RowCursor rows = db->rows(def);
    ASSERT_GT(rows.data_pages().size(), 10u);
    page = rows.data_pages()[rows.data_pages().size() / 2];
    at = uint64_t{page} * db->cache().page_size() + db->cache().format().data_row_count;
  }
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write("\xFF\xFF", 2);
  }
  engine::DataControl dc;
  dc.DatabaseName = file.string();
  dc.RecordSource = "Ana";
  try {
    dc.Refresh();
    ADD_FAILURE() << "the refresh showed " << dc.Recordset()->size() << " rows";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049);
    EXPECT_EQ(e.page(), std::optional<uint32_t>(page)) << e.description();
    EXPECT_NE(e.description().find(std::to_string(page)), std::string::npos) << e.description();
  }
  EXPECT_EQ(dc.Recordset(), nullptr);
}

}  // namespace
