// A table emptied whole gives its pages back even where page 1's free-page
// map had no bit for them: a reference map without a bitmap page for the
// range (testRefGlobalV2000.mdb), an inline map that starts past the table's
// pages (jk-wide.mdb, as Jackcess leaves it), and the same two forms in built
// files. Afterwards the map has a bit for every page of the file, the pages
// given back are free and zero, a new bitmap page is one of them, every other
// table reads as before to us and to the other readers, and the check finds
// nothing the file did not have already.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "corpus.h"
#include "dump_text.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/free_pages.h"
#include "jet/integrity_check.h"
#include "jet/usage_map.h"
#include "oracles.h"

namespace jet_test {
namespace {

// The page size of a Jet 3 (2 KB) or Jet 4 (4 KB) file, from its version byte.
size_t page_size_of(const std::vector<uint8_t>& bytes) { return bytes[0x14] == 0 ? 2048 : 4096; }

// Page 1's map row (row 0) in a file's bytes: its offset and length.
std::pair<size_t, size_t> map_row(const std::vector<uint8_t>& bytes) {
  size_t page = page_size_of(bytes);
  size_t row_table = page == 2048 ? 10 : 14;
  size_t start = page + (jet::load_u16(bytes.data() + page + row_table) & 0x1FFF);
  return {start, 2 * page - start};
}

// Whether page 1's map has a bit for the page, read from the bytes.
bool has_bit(const std::vector<uint8_t>& bytes, uint32_t page) {
  auto [at, size] = map_row(bytes);
  if (bytes[at] == 0x00) {
    uint32_t start = jet::load_u32(bytes.data() + at + 1);
    return page >= start && page - start < 8 * (size - 5);
  }
  size_t index = page / ((page_size_of(bytes) - 4) * 8);
  return 1 + 4 * index + 4 <= size && jet::load_u32(bytes.data() + at + 1 + 4 * index) != 0;
}

// Rewrites a file's map as a reference map that lists no bitmap page (the
// form testRefGlobalV2000.mdb has, made so from testV2000.mdb).
void without_bitmap_pages(std::vector<uint8_t>& bytes) {
  auto [at, size] = map_row(bytes);
  std::fill(bytes.begin() + at, bytes.begin() + at + size, 0);
  bytes[at] = 0x01;
}

// Moves a file's inline map to start past its last page, every bit set (as
// Jackcess leaves the map when it appends pages): no page in use has a bit.
void starting_at_the_end(std::vector<uint8_t>& bytes) {
  auto [at, size] = map_row(bytes);
  ASSERT_EQ(bytes[at], 0x00) << "the file has a reference map";
  uint32_t start = (static_cast<uint32_t>(bytes.size() / page_size_of(bytes)) + 7) & ~7u;
  std::memcpy(&bytes[at + 1], &start, 4);
  std::fill(bytes.begin() + at + 5, bytes.begin() + at + size, 0xFF);
}

struct Case {
  const char* name;
  const char* file;                                 // a corpus file, or "" for a built one
  std::function<void(std::vector<uint8_t>&)> edit;  // applied to the copy, if any
  const char* table;
  uint8_t map_type_after;           // 0x00 inline, 0x01 reference
  std::string findings;             // what the check finds before and after
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"ReferenceMapWithoutBitmapPage", "testRefGlobalV2000.mdb", nullptr, "Table1", 0x01,
     "page 3: table 'MSysACEs' stores a row count of 61 but holds 64 rows\n"},
    {"InlineMapStartingLate", "jk-wide.mdb", nullptr, "Geniş Tablo", 0x01, ""},
    {"BuiltReferenceMapWithoutBitmapPage", "", without_bitmap_pages, "Türler", 0x01, ""},
    {"BuiltInlineMapMovedLower", "", starting_at_the_end, "Türler", 0x00, ""},
    // The map reaches 512 pages of 614: its start moves down to the table's
    // first page, not to page 0, and pages 1-511 stay without a bit.
    {"InlineMapMovedLowerNotToPageZero", "jk-wide.mdb", starting_at_the_end, "Çok Dizinli", 0x00, ""},
    // Jet 3's 2 KB pages, bitmap pages of 16,352 pages each.
    {"Jet3ReferenceMapWithoutBitmapPage", "compIndexTestV1997.mdb", without_bitmap_pages, "Table1", 0x01, ""},
    {"Jet3InlineMapMovedLower", "compIndexTestV1997.mdb", starting_at_the_end, "Table1", 0x00, ""},
};

std::string findings_of(const std::filesystem::path& file) {
  auto db = jet::Database::open(file.string());
  std::string out;
  for (const jet::Finding& f : jet::integrity_faults(*db))
    out += "page " + std::to_string(f.page) + ": " + f.description + "\n";
  return out;
}

// Every page the table's maps list (data, long values, indexes), roots aside.
std::vector<uint32_t> pages_of(const std::filesystem::path& file, const std::string& table) {
  auto db = jet::Database::open(file.string());
  jet::TableDef def = db->table_def(*db->find(table));
  std::vector<jet::PageRow> maps{def.owned_pages};
  for (const jet::LongValueMaps& lv : def.long_value_maps) maps.push_back(lv.owned);
  std::set<uint32_t> roots;
  for (const jet::RealIndex& index : def.real_indexes) {
    maps.push_back(index.usage_map);
    roots.insert(index.root_page);
  }
  std::set<uint32_t> out;
  for (jet::PageRow map : maps)
    if (!map.empty())
      for (uint32_t p : jet::read_usage_map(db->cache(), map))
        if (!roots.count(p)) out.insert(p);
  return {out.begin(), out.end()};
}

class FreeMapGrowth : public ::testing::TestWithParam<Case> {};

TEST_P(FreeMapGrowth, PagesWithoutABitAreGivenBack) {
  const Case& c = GetParam();
  if (c.file[0] && !corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path file = dir.path() / (c.file[0] ? c.file : "built.mdb");
  if (c.file[0])
    write_bytes(file, read_bytes(corpus_dir() / c.file));
  else
    fixture::build(fixture::sample_database(3, 400), file);
  if (c.edit) {
    std::vector<uint8_t> bytes = read_bytes(file);
    c.edit(bytes);
    write_bytes(file, bytes);
  }
  ASSERT_EQ(findings_of(file), c.findings) << "as it was";
  const std::vector<uint32_t> table_pages = pages_of(file, c.table);
  ASSERT_FALSE(table_pages.empty());
  {
    auto db = jet::Database::open(file.string());
    auto read = [&](uint32_t n) { return db->cache().page(n); };
    for (uint32_t p : table_pages) ASSERT_FALSE(jet::page_marked_free(read, db->cache().format(), p));
  }
  const std::vector<uint8_t> bytes_before = read_bytes(file);
  const std::string dump_before = dump_of(file);
  const auto reader_before = mdb_reader_row_counts(file);
  const uint64_t size_before = std::filesystem::file_size(file);
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, c.table);
  }
  EXPECT_LE(std::filesystem::file_size(file), size_before) << "the file grew";
  EXPECT_EQ(findings_of(file), c.findings) << "after emptying";
  EXPECT_TRUE(pages_of(file, c.table).empty()) << "the table still lists pages";

  // The map now has a bit for every page of the file; the pages given back
  // are free and zero (or cut off the end of the file) but for the new bitmap
  // pages, which were the table's.
  auto db = jet::Database::open(file.string());
  auto read = [&](uint32_t n) { return db->cache().page(n); };
  std::vector<uint8_t> bytes = read_bytes(file);
  const size_t page = page_size_of(bytes);
  auto [at, size] = map_row(bytes);
  EXPECT_EQ(bytes[at], c.map_type_after);
  std::vector<uint32_t> storage = jet::usage_map_storage(db->cache(), {1, 0});
  std::vector<uint32_t> page1_only{1};
  if (c.map_type_after == 0x00) {
    EXPECT_EQ(storage, page1_only) << "the inline map stays inline";
  }
  size_t freed = 0;
  for (uint32_t p : table_pages) {
    if (std::count(storage.begin(), storage.end(), p)) {
      EXPECT_EQ(bytes[size_t{p} * page], jet::kBitmapPageType) << "page " << p;
      continue;
    }
    ++freed;
    EXPECT_TRUE(jet::page_marked_free(read, db->cache().format(), p)) << "page " << p << " is not marked free";
    if (p >= bytes.size() / page) continue;  // cut off with the end of the file
    EXPECT_TRUE(std::all_of(bytes.begin() + size_t{p} * page, bytes.begin() + size_t{p + 1} * page,
                            [](uint8_t b) { return b == 0; }))
        << "page " << p << " still holds bytes";
  }
  EXPECT_EQ(freed + storage.size() - 1, table_pages.size()) << "a bitmap page that was not the table's";
  // Every page of the file that had a bit keeps one; so does every page that
  // was the table's; and where the map reaches page 0, every page has one.
  for (uint32_t p = 0; p < bytes.size() / page; ++p) {
    bool had = has_bit(bytes_before, p) || std::binary_search(table_pages.begin(), table_pages.end(), p);
    if (had || has_bit(bytes, 0)) {
      EXPECT_TRUE(has_bit(bytes, p)) << "page " << p;
    }
  }

  // The other readers: the emptied table is empty, every other one as before.
  const std::string dump_after = dump_of(file);
  const auto reader_after = mdb_reader_row_counts(file);
  for (const auto& [name, rows] : reader_before) {
    if (name == c.table) {
      EXPECT_EQ(reader_after.at(name), 0u);
      EXPECT_EQ(mdbtools_row_count(file, name), 0u);
      continue;
    }
    EXPECT_EQ(reader_after.at(name), rows) << name;
    EXPECT_EQ(mdbtools_row_count(file, name), rows) << name;
    EXPECT_EQ(rows_in_dump(dump_after, name), rows_in_dump(dump_before, name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, FreeMapGrowth, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// A second emptying finds the bitmap page the first one made and keeps it:
// it is page 1's now, never a page to give back.
TEST(FreeMapGrowthTwice, TheNewBitmapPageStaysThroughTheNextEmptying) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "jk-wide.mdb";
  write_bytes(file, read_bytes(corpus_dir() / "jk-wide.mdb"));
  std::vector<uint32_t> storage;
  for (const char* table : {"Geniş Tablo", "Çok Dizinli"}) {
    {
      auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
      jet::empty_table(*db, table);
    }
    auto db = jet::Database::open(file.string());
    std::vector<uint32_t> now = jet::usage_map_storage(db->cache(), {1, 0});
    if (!storage.empty()) {
      EXPECT_EQ(now, storage) << "after emptying " << table;
    }
    storage = now;
    EXPECT_EQ(findings_of(file), "") << "after emptying " << table;
  }
  ASSERT_EQ(storage.size(), 2u);
  std::vector<uint8_t> bytes = read_bytes(file);
  EXPECT_EQ(bytes[size_t{storage[1]} * 4096], jet::kBitmapPageType);
  for (const auto& [name, rows] : mdb_reader_row_counts(file)) EXPECT_EQ(rows, 0u) << name;
}

}  // namespace
}  // namespace jet_test
