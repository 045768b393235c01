// Two faults seen on files from other writers, each shown on a built file
// changed the way those files were: an old copy of a moved row (a slot
// flagged deleted alone, which no overflow pointer reaches), and a stored row
// count left behind by a table that has no rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "corpus.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "index_walk.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/usage_map.h"
#include "oracles.h"

namespace jet_test {
namespace {

constexpr uint32_t kPage = 4096;   // Jet 4, as the builder writes
constexpr uint32_t kSlots = 0x0E;  // slot table of a Jet 4 data page
constexpr uint32_t kStoredRows = 0x10;

uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The table's data pages, and its definition page.
std::vector<uint32_t> data_pages(const std::filesystem::path& file, const std::string& table, uint32_t& tdef) {
  auto db = jet::Database::open(file.string());
  jet::TableDef def = db->table_def(db->table(table));
  tdef = def.page;
  std::vector<uint32_t> out;
  if (def.owned_pages.empty()) return out;
  for (uint32_t p : jet::read_usage_map(db->cache(), def.owned_pages))
    if (db->cache().page(p).type() == jet::kDataPage) out.push_back(p);
  return out;
}

size_t rows_we_read(const std::filesystem::path& file, const std::string& table) {
  auto db = jet::Database::open(file.string());
  jet::TableDef def = db->table_def(db->table(table));
  size_t n = 0;
  for (jet::RowCursor rows = db->rows(def); rows.next();) ++n;
  return n;
}

// Copies the page's last row into its free space as a new slot with these
// flags (0x8000 alone: what a writer leaves of a row it moved elsewhere).
// False when the page has no room for it.
bool add_copy(std::vector<uint8_t>& bytes, uint32_t page, uint16_t flags = 0x8000) {
  size_t base = size_t{page} * kPage;
  uint16_t count = u16_at(bytes, base + 0x0C);
  if (count == 0) return false;
  int last_start = u16_at(bytes, base + kSlots + 2 * (count - 1)) & 0x1FFF;
  int last_end = count == 1 ? kPage : u16_at(bytes, base + kSlots + 2 * (count - 2)) & 0x1FFF;
  int length = last_end - last_start;
  int start = last_start - length;
  if (start < static_cast<int>(kSlots + 2 * (count + 1))) return false;
  std::memmove(&bytes[base + start], &bytes[base + last_start], length);
  put16(bytes, base + kSlots + 2 * count, static_cast<uint16_t>(start | flags));
  put16(bytes, base + 0x0C, static_cast<uint16_t>(count + 1));
  put16(bytes, base + 2, static_cast<uint16_t>(u16_at(bytes, base + 2) - length - 2));
  return true;
}

// An emptied table, and a table that keeps some rows (the children with a
// NULL key), each with an old copy on every data page: no reader may show a
// row that is not there, and no slot the emptying cleared may stay flagged
// deleted alone.
TEST(EmptyingFaults, OldCopiesOfMovedRowsReadAsDeletedAfterwards) {
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "old-copies.mdb";
  fixture::build(fixture::sample_database(8, 120), file);
  std::vector<uint8_t> bytes = read_bytes(file);
  uint32_t tdef = 0;
  for (const char* table : {"Türler", "Çocuk"}) {
    int copies = 0;
    for (uint32_t page : data_pages(file, table, tdef)) copies += add_copy(bytes, page);
    ASSERT_GT(copies, 0) << "no page of " << table << " has room for a copy";
  }
  write_bytes(file, bytes);
  ASSERT_GT(mdbtools_row_count(file, "Çocuk"), rows_we_read(file, "Çocuk")) << "mdbtools does not show the copies";

  for (const char* table : {"Türler", "Ana"}) {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, table);
  }
  size_t kept = rows_we_read(file, "Çocuk");
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(mdbtools_row_count(file, "Çocuk"), kept);
  EXPECT_EQ(mdbtools_row_count(file, "Türler"), 0u);
  auto reader = mdb_reader_row_counts(file);
  EXPECT_EQ(reader.at("Çocuk"), kept);
  EXPECT_EQ(reader.at("Türler"), 0u);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << problem;
  bytes = read_bytes(file);
  for (uint32_t page : data_pages(file, "Çocuk", tdef)) {
    size_t base = size_t{page} * kPage;
    for (uint16_t i = 0; i < u16_at(bytes, base + 0x0C); ++i)
      EXPECT_NE(u16_at(bytes, base + kSlots + 2 * i) & 0xC000, 0x8000) << "page " << page << " slot " << i;
  }
}

// A table with no rows whose stored count says 2: `jettool empty` succeeds,
// and the stored count, which DAO's RecordCount and mdb-count report, is 0.
TEST(EmptyingFaults, StaleCountOfATableWithoutRowsBecomesZero) {
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "stale-count.mdb";
  fixture::Database built = fixture::sample_database(9, 20);
  fixture::Table empty{"Boş", {{"No", fixture::Type::kLong}, {"Ad", fixture::Type::kText, 20}}, {}, 0, {}};
  empty.row = [](uint64_t, fixture::Row&) {};
  built.tables.push_back(empty);
  fixture::build(built, file);
  uint32_t tdef = 0;
  ASSERT_TRUE(data_pages(file, "Boş", tdef).empty());
  std::vector<uint8_t> bytes = read_bytes(file);
  bytes[size_t{tdef} * kPage + kStoredRows] = 2;
  write_bytes(file, bytes);
  ASSERT_EQ(run_command({"mdb-count", file.string(), "Boş"}).out, "2\n");

  CommandResult r = run_command({JETTOOL_PATH, "empty", file.string(), "Boş"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_command({"mdb-count", file.string(), "Boş"}).out, "0\n");
  auto db = jet::Database::open(file.string());
  EXPECT_EQ(db->table_def(db->table("Boş")).row_count, 0u);
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// A long-value page that also holds a row no row of the emptied table points
// to (other writers share such pages between tables) is not given back: the
// emptied table's rows on it are zeroed, the other row stays as it was.
TEST(EmptyingFaults, SharedLongValuePageIsKeptWithItsOtherRow) {
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "shared-lval.mdb";
  fixture::build(fixture::sample_database(10, 200), file);
  std::vector<uint32_t> lval;
  {
    auto db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table("Türler"));
    for (const jet::LongValueMaps& lv : def.long_value_maps)
      if (!lv.owned.empty())
        for (uint32_t p : jet::read_usage_map(db->cache(), lv.owned)) lval.push_back(p);
  }
  std::vector<uint8_t> bytes = read_bytes(file);
  uint32_t shared = 0;
  for (uint32_t p : lval)
    if (add_copy(bytes, p, 0)) {
      shared = p;
      break;
    }
  ASSERT_NE(shared, 0u) << "no long-value page has room for another row";
  size_t base = size_t{shared} * kPage;
  uint16_t other = static_cast<uint16_t>(u16_at(bytes, base + 0x0C) - 1);
  uint16_t start = u16_at(bytes, base + kSlots + 2 * other) & 0x1FFF;
  uint16_t end = u16_at(bytes, base + kSlots + 2 * (other - 1)) & 0x1FFF;
  std::vector<uint8_t> other_row(bytes.begin() + base + start, bytes.begin() + base + end);
  write_bytes(file, bytes);

  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, "Türler");
  }
  EXPECT_EQ(mdbtools_row_count(file, "Türler"), 0u);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << problem;
  bytes = read_bytes(file);
  ASSERT_GT(bytes.size(), base + kPage) << "the shared page was cut off";
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + base + start, bytes.begin() + base + end), other_row);
  for (uint16_t i = 0; i < other; ++i) {
    uint16_t s = u16_at(bytes, base + kSlots + 2 * i) & 0x1FFF;
    uint16_t e = i == 0 ? kPage : u16_at(bytes, base + kSlots + 2 * (i - 1)) & 0x1FFF;
    EXPECT_TRUE(std::all_of(bytes.begin() + base + s, bytes.begin() + base + e, [](uint8_t b) { return b == 0; }))
        << "row " << i << " of the emptied table on page " << shared << " was not zeroed";
  }
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// The values of the row whose header slot is `id`, as text.
std::string row_text(jet::Database& db, jet::TableDef& def, jet::RowId id) {
  jet::RowCursor rows = db.rows(def);
  if (!rows.seek(id)) return "(no row)";
  std::string out;
  for (size_t p = 0; p < def.columns.size(); ++p) {
    jet::Value v = rows.value(p);
    out += (v.is_null() ? std::string("NULL") : std::string(v.bytes)) + "|";
  }
  return out;
}

// Rows taken out of a table that keeps others: an overflow row of a row that
// stays is flagged deleted like every overflow row, yet must not be cleared
// with the deleted rows beside it. In overflowTestV2000.mdb rows 2 and 4 of
// page 27 point to pages 28 and 31; here row 4's data is moved beside row 2's
// on page 28, and row 2 alone is deleted.
TEST(EmptyingFaults, OverflowRowOfAKeptRowSurvivesItsNeighboursDeletion) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "overflow.mdb";
  std::vector<uint8_t> bytes = read_bytes(corpus_dir() / "overflowTestV2000.mdb");
  size_t p27 = 27 * kPage, p28 = 28 * kPage, p31 = 31 * kPage;
  ASSERT_EQ(u16_at(bytes, p28 + 0x0C), 1);
  ASSERT_EQ(u16_at(bytes, p31 + 0x0C), 1);
  ASSERT_EQ(u16_at(bytes, p27 + kSlots + 2 * 4) & 0xC000, 0x4000);
  uint16_t start31 = u16_at(bytes, p31 + kSlots) & 0x1FFF;
  uint16_t length = static_cast<uint16_t>(kPage - start31);
  uint16_t start28 = u16_at(bytes, p28 + kSlots) & 0x1FFF;
  uint16_t moved = static_cast<uint16_t>(start28 - length);
  std::memcpy(&bytes[p28 + moved], &bytes[p31 + start31], length);
  put16(bytes, p28 + kSlots + 2, static_cast<uint16_t>(moved | 0x8000));
  put16(bytes, p28 + 0x0C, 2);
  put16(bytes, p28 + 2, static_cast<uint16_t>(u16_at(bytes, p28 + 2) - length - 2));
  std::fill(bytes.begin() + p31 + start31, bytes.begin() + p31 + kPage, 0);
  put16(bytes, p31 + kSlots, static_cast<uint16_t>(start31 | 0xC000));
  uint16_t pointer = u16_at(bytes, p27 + kSlots + 2 * 4) & 0x1FFF;
  bytes[p27 + pointer] = 1;  // row 1 of page 28
  bytes[p27 + pointer + 1] = 28;
  bytes[p27 + pointer + 2] = 0;
  bytes[p27 + pointer + 3] = 0;
  write_bytes(file, bytes);

  auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
  jet::TableDeletion t;
  t.name = "Table1";
  t.def = db->table_def(db->table("Table1"));
  std::string kept = row_text(*db, t.def, jet::RowId{27, 4});
  ASSERT_NE(kept.find("row"), std::string::npos) << kept;
  t.rows = {jet::row_key(jet::RowId{27, 2})};
  t.live_rows = 7;
  {
    jet::Transaction tx(*db);
    jet::delete_rows(tx, t);
    tx.commit();
  }
  jet::TableDef def = db->table_def(db->table("Table1"));
  EXPECT_EQ(row_text(*db, def, jet::RowId{27, 4}), kept);
  EXPECT_EQ(row_text(*db, def, jet::RowId{27, 2}), "(no row)");
  db.reset();
  EXPECT_EQ(mdbtools_row_count(file, "Table1"), 6u);
}

}  // namespace
}  // namespace jet_test
