// Emptying tables of a built file whose indexes span several pages, under
// relationships with and without cascade delete: the result is worked out
// from the description alone and checked with our reader, mdbtools,
// mdb-reader and the index walk.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fixture_builder.h"
#include "fixture_sets.h"
#include "index_walk.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/index.h"
#include "oracles.h"
#include "refused_emptying.h"
#include "scratch_dir.h"

namespace jet_test {
namespace {

constexpr uint64_t kParents = 1200;

fixture::Database database() {
  fixture::Database db;
  db.tables.push_back(fixture::types_table(3, 1500));
  fixture::add_relationship_tables(db, 3, kParents);
  return db;
}

// The "No" values of the child rows whose parent key is NULL: the rows a
// cascade from "Ana" must keep.
std::set<int64_t> orphans(const fixture::Table& child) {
  std::set<int64_t> out;
  fixture::Row row;
  for (uint64_t n = 0; n < child.row_count; ++n) {
    row.assign(child.columns.size(), {});
    child.row(n, row);
    if (row[1].kind == fixture::Value::kNull) out.insert(row[0].integer);
  }
  return out;
}

struct Case {
  const char* table;
  bool refused;
};

class EmptyBuiltTable : public ::testing::TestWithParam<Case> {};

TEST_P(EmptyBuiltTable, RemovesWhatTheRelationshipsSay) {
  const Case& c = GetParam();
  test_support::ScratchDir dir;
  std::filesystem::path file = dir.path() / "built.mdb";
  fixture::Database built = database();
  fixture::build(built, file);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << "as built: " << problem;
  std::vector<uint8_t> before = read_bytes(file);

  try {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, c.table);
    EXPECT_FALSE(c.refused) << "emptying " << c.table << " should have been refused";
  } catch (const jet::Error& e) {
    EXPECT_TRUE(c.refused) << e.number() << ": " << e.description();
    EXPECT_EQ(e.number(), 3200);
    EXPECT_EQ(read_bytes(file), before) << "a refused emptying changed the file";
    return;
  }

  std::set<int64_t> kept_children = orphans(built.tables[2]);
  std::map<std::string, size_t> mdb_reader = mdb_reader_row_counts(file);
  auto db = jet::Database::open(file.string());
  for (const fixture::Table& t : built.tables) {
    size_t want = t.row_count;
    if (t.name == c.table) want = 0;
    if (t.name == "Çocuk" && std::string(c.table) == "Ana") want = kept_children.size();
    EXPECT_EQ(mdbtools_row_count(file, t.name), want) << t.name << " (mdbtools)";
    EXPECT_EQ(mdb_reader[t.name], want) << t.name << " (mdb-reader)";
    jet::TableDef def = db->table_def(db->table(t.name));
    std::set<int64_t> first_column;
    size_t rows_left = 0;
    for (jet::RowCursor rows = db->rows(def); rows.next(); ++rows_left) first_column.insert(rows.value(0).integer);
    EXPECT_EQ(rows_left, want) << t.name << " (our reader)";
    if (t.name == "Çocuk" && std::string(c.table) == "Ana") {
      EXPECT_EQ(first_column, kept_children);
    }
  }
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << "after emptying: " << problem;
}

INSTANTIATE_TEST_SUITE_P(Tables, EmptyBuiltTable,
                         ::testing::Values(Case{"Ana", false}, Case{"Çocuk", false}, Case{"Grup", true},
                                           Case{"Üye", false}, Case{"Türler", false}),
                         [](const ::testing::TestParamInfo<Case>& p) { return "Table" + std::to_string(p.index); });

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// A table too big to hold its index entries in memory streams them; its
// index has two node levels and its usage map needs bitmap pages, and so does
// the database-wide map the emptying marks freed index pages in. Emptying the
// parent cascades into every child.
TEST(EmptyBuiltTable, LargeFileStreamsAndCascades) {
  test_support::ScratchDir dir;
  std::filesystem::path file = dir.path() / "large.mdb";
  fixture::Database built = fixture::bench_database(5, 70000);
  built.reference_maps = true;
  fixture::build(built, file);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << "as built: " << problem;
  std::map<std::string, size_t> counts = mdb_reader_row_counts(file);
  EXPECT_EQ(counts["Ana"], 70000u);
  EXPECT_EQ(counts["Çocuk"], 210000u);
  EXPECT_EQ(mdbtools_row_count(file, "Çocuk"), 210000u);
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, "Ana");
  }
  counts = mdb_reader_row_counts(file);
  EXPECT_EQ(counts["Ana"], 0u);
  EXPECT_EQ(counts["Çocuk"], 0u);
  EXPECT_EQ(mdbtools_row_count(file, "Çocuk"), 0u);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << "after emptying: " << problem;
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// Rewrites, in each of the table's indexes, the first leaf that `change`
// changes (it returns whether it did).
template <typename Change>
void rewrite_index_leaves(const std::filesystem::path& file, const std::string& table, Change change) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pages;
  uint32_t page_size = 0;
  {
    auto db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table(table));
    const jet::Format& f = db->cache().format();
    page_size = f.page_size;
    for (const jet::RealIndex& index : def.real_indexes) {
      jet::IndexTree tree =
          jet::read_index([&](uint32_t n) { return db->cache().page(n); }, f, def.page, index.root_page);
      for (auto& [number, page] : tree.pages) {
        if (!page.leaf || !change(page)) continue;
        std::vector<uint8_t> bytes(page_size);
        ASSERT_TRUE(jet::encode_index_page(page, f, def.page, bytes));
        uint32_t key = db->header().encoding_key;
        if (key != 0) jet::toggle_page_encoding(bytes, number, key);
        pages.emplace_back(number, std::move(bytes));
        break;
      }
    }
  }
  ASSERT_FALSE(pages.empty()) << table << " has no index leaf to change";
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  for (const auto& [number, bytes] : pages) {
    out.seekp(std::streamoff{number} * page_size);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(out.good());
}

// Takes out of each of the table's indexes the middle entry of its first leaf
// of three keys or more, one whose neighbours hold other keys.
void drop_index_entries(const std::filesystem::path& file, const std::string& table) {
  rewrite_index_leaves(file, table, [](jet::IndexPage& page) {
    for (size_t i = 1; i + 1 < page.entries.size(); ++i) {
      if (page.entries[i - 1].key == page.entries[i].key || page.entries[i].key == page.entries[i + 1].key) continue;
      page.entries.erase(page.entries.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    return false;
  });
}

// Puts the first and the last entry of the table's first leaf of two keys or
// more in each of its indexes in each other's place, so the index is out of
// key order while every entry is still there.
void disorder_indexes(const std::filesystem::path& file, const std::string& table) {
  rewrite_index_leaves(file, table, [](jet::IndexPage& page) {
    if (page.entries.size() < 2 || page.entries.front().key == page.entries.back().key) return false;
    std::swap(page.entries.front(), page.entries.back());
    return true;
  });
}

// A cascade matches parent keys to child keys whatever order the indexes
// hold them in: an index out of key order still loses exactly the rows that
// reference the emptied table, as mdbtools and our reader count them.
TEST(EmptyBuiltTable, CascadeDoesNotRelyOnIndexOrder) {
  for (const char* disordered : {"Ana", "Çocuk"}) {
    SCOPED_TRACE(disordered);
    test_support::ScratchDir dir;
    std::filesystem::path file = dir.path() / "disordered.mdb";
    fixture::Database built = database();
    fixture::build(built, file);
    disorder_indexes(file, disordered);
    {
      auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
      jet::empty_table(*db, "Ana");
    }
    std::set<int64_t> want = orphans(built.tables[2]);
    EXPECT_EQ(mdbtools_row_count(file, "Ana"), 0u);
    EXPECT_EQ(mdbtools_row_count(file, "Çocuk"), want.size());
    auto db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    std::set<int64_t> left;
    for (jet::RowCursor rows = db->rows(def); rows.next();) left.insert(rows.value(0).integer);
    EXPECT_EQ(left, want);
  }
}

// A child row whose key the data holds but its index does not (the row's
// NULL flag for the key turned off behind the index's back, so the key reads
// 0): the cascade from a parent emptied whole would take a row the index
// never matched. The emptying is refused as damaged, and the file is as it was.
TEST(EmptyBuiltTable, ChildKeyTheIndexDoesNotHoldIsRefused) {
  test_support::ScratchDir dir;
  std::filesystem::path file = dir.path() / "built.mdb";
  fixture::build(database(), file);
  uint64_t offset = 0;
  uint8_t bit = 0;
  {
    auto db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    size_t key = 1;  // "AnaKod"
    ASSERT_EQ(def.columns[key].name, "AnaKod");
    for (jet::RowCursor rows = db->rows(def); rows.next();) {
      if (!rows.value(key).is_null()) continue;
      jet::Page page = db->cache().page(rows.id().page);
      jet::Slot slot = jet::read_slot(page, db->cache().format(), rows.id().row);
      uint16_t columns = static_cast<uint16_t>(page.data()[slot.start] | page.data()[slot.start + 1] << 8);
      uint32_t mask_start = slot.end - (columns + 7u) / 8u;
      uint16_t number = def.columns[key].number;
      offset = uint64_t{page.number()} * db->cache().format().page_size + mask_start + number / 8;
      bit = static_cast<uint8_t>(1u << (number % 8));
      break;
    }
  }
  ASSERT_NE(offset, 0u);
  {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(offset));
    char byte = 0;
    io.read(&byte, 1);
    byte = static_cast<char>(byte | bit);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(&byte, 1);
    ASSERT_TRUE(io.good());
  }
  expect_emptying_refused(file, "Ana", 3049);
}

// A key the parent's rows hold but its index lost, between two it kept: the
// walk of the two indexes matches none of the child's rows holding it (though
// the rows before them matched), so its count falls short of the rows the
// cascade would take. The emptying is refused as damaged; the file is as it was.
TEST(EmptyBuiltTable, ParentKeyItsIndexLostIsRefused) {
  test_support::ScratchDir dir;
  std::filesystem::path file = dir.path() / "built.mdb";
  fixture::build(database(), file);
  drop_index_entries(file, "Ana");
  expect_emptying_refused(file, "Ana", 3049);
}

}  // namespace
}  // namespace jet_test
