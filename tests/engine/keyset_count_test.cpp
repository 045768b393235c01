// The keyset counts a table's rows in steps: the first pages at the reload,
// the rest in slices. Counted in any steps, the rows are those a scan of the
// table finds, at the same places; a file written while the count goes on is
// counted afresh; a damaged page past the first ones is still thrown.
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/data_control.h"
#include "engine/keyset.h"
#include "fixture_sets.h"
#include "goldens.h"
#include "jet/database.h"
#include "jet/error.h"
#include "row_deletion.h"

namespace {

// Sets how many pages the keyset counts at the reload, for one test.
class FirstCountPages {
 public:
  explicit FirstCountPages(size_t pages) : before_(engine::Keyset::kFirstCountPages) {
    engine::Keyset::kFirstCountPages = pages;
  }
  ~FirstCountPages() { engine::Keyset::kFirstCountPages = before_; }

 private:
  size_t before_;
};

std::vector<jet::RowId> scanned_rows(const std::filesystem::path& file, const std::string& table,
                                     size_t* data_pages = nullptr) {
  auto db = jet::Database::open(file.string());
  const jet::TableDef def = db->table_def(db->table(table));
  jet::RowCursor cursor = db->rows(def);
  if (data_pages) *data_pages = cursor.data_pages().size();
  std::vector<jet::RowId> ids;
  while (cursor.next()) ids.push_back(cursor.id());
  return ids;
}

std::unique_ptr<engine::DataControl> refreshed(const std::filesystem::path& file, const std::string& table) {
  auto dc = std::make_unique<engine::DataControl>();
  dc->DatabaseName = file.string();
  dc->RecordSource = table;
  dc->Refresh();
  return dc;
}

}  // namespace

TEST(KeysetCount, RowsCountedInStepsAreTheScannedRows) {
  engine_test::ScratchDir dir;
  const auto file = dir.path() / "adim.mdb";
  fixture::build(fixture::bench_database(9, 3000), file);
  struct Case {
    const char* table;
    size_t first, slice;
  } cases[] = {{"Ana", 1, 1}, {"Ana", 7, 5}, {"Çocuk", 3, 64}, {"Çocuk", 1024, 1}};
  for (const Case& c : cases) {
    const std::string where = std::string(c.table) + " first " + std::to_string(c.first);
    size_t data_pages = 0;
    const std::vector<jet::RowId> ids = scanned_rows(file, c.table, &data_pages);
    ASSERT_GT(data_pages, 8u) << where;
    FirstCountPages first(c.first);
    auto dc = refreshed(file, c.table);
    engine::Keyset& rows = *dc->Recordset();
    EXPECT_EQ(rows.pages_counted(), std::min(c.first, data_pages)) << where;
    EXPECT_EQ(rows.counted(), c.first >= data_pages) << where;
    size_t slices = 0;
    while (!rows.count_more(c.slice)) {
      ++slices;
      ASSERT_LE(rows.pages_counted(), data_pages) << where;
      ASSERT_LT(rows.size(), ids.size()) << where;
    }
    EXPECT_EQ(rows.pages_counted(), data_pages) << where;
    ASSERT_EQ(rows.size(), ids.size()) << where;
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(rows.location(i), ids[i]) << where << " row " << i;
    EXPECT_LT(rows.located_bytes(), rows.size()) << where;
    EXPECT_TRUE(rows.count_more(1)) << where;  // nothing more to count
    EXPECT_EQ(rows.pages_counted(), data_pages) << where;
  }
}

// A row deleted by another program in a page already counted: the count that
// goes on would include it; it starts over instead, and finds the file's rows.
TEST(KeysetCount, FileWrittenDuringTheCountIsCountedAfresh) {
  engine_test::ScratchDir dir;
  const auto file = dir.path() / "degisen.mdb";
  fixture::build(fixture::bench_database(4, 3000), file);
  size_t data_pages = 0;
  const std::vector<jet::RowId> ids = scanned_rows(file, "Ana", &data_pages);
  FirstCountPages first(4);
  auto dc = refreshed(file, "Ana");
  engine::Keyset& rows = *dc->Recordset();
  ASSERT_FALSE(rows.count_more(4));
  engine_test::delete_row_in_file(file, ids[0]);
  engine_test::delete_row_in_file(file, ids[ids.size() / 2]);
  rows.count_all();
  EXPECT_EQ(rows.size(), ids.size() - 2);
  EXPECT_GT(rows.pages_counted(), data_pages);  // the first pages twice
  const std::vector<jet::RowId> now = scanned_rows(file, "Ana");
  ASSERT_EQ(now.size(), rows.size());
  for (size_t i = 0; i < now.size(); ++i) ASSERT_EQ(rows.location(i), now[i]) << "row " << i;
  EXPECT_TRUE(rows.reread());  // the drawing passes see the change as well
}

// A damaged page past those the reload counts: the refresh shows the first
// rows, and the count that reaches the page throws 3049 naming it, again if
// asked again, never a shorter table.
TEST(KeysetCount, DamagedPageFoundLaterIsThrownNamingIt) {
  engine_test::ScratchDir dir;
  const auto file = dir.path() / "hasar.mdb";
  fixture::build(fixture::bench_database(5, 3000), file);
  uint32_t page = 0;
  uint64_t at = 0;
  {
    auto db = jet::Database::open(file.string());
    const jet::TableDef def = db->table_def(db->table("Ana"));
    const jet::RowCursor rows = db->rows(def);
    ASSERT_GT(rows.data_pages().size(), 20u);
    page = rows.data_pages()[12];
    at = uint64_t{page} * db->cache().page_size() + db->cache().format().data_row_count;
  }
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write("\xFF\xFF", 2);
  }
  FirstCountPages first(8);
  auto dc = refreshed(file, "Ana");
  engine::Keyset& rows = *dc->Recordset();
  EXPECT_GT(rows.size(), 0u);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      rows.count_all();
      ADD_FAILURE() << "the count ended with " << rows.size() << " rows";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3049);
      EXPECT_EQ(e.page(), std::optional<uint32_t>(page)) << e.description();
    }
    EXPECT_FALSE(rows.counted());
  }
}
