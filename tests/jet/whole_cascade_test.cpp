// Whether a cascade child goes whole (and gives its pages back) is read from
// the rows of both tables, not from an index: a child row whose key its row
// holds as NULL, or as a key no parent holds, stays even while the child's
// index still lists it under a parent's key. Each file is built at two sizes,
// so that the rows are read by one thread and by several.
#include <gtest/gtest.h>

#include <fstream>

#include "fixture_builder.h"
#include "fixture_sets.h"
#include "index_walk.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "oracles.h"
#include "refused_emptying.h"
#include "scratch_dir.h"

namespace jet_test {
namespace {

// kParentKeysSwapped: the first and the last parent row hold each other's
// key, so the parents' keys are not in storage order (nor, across threads,
// in the order of the threads' parts), but every child key is still a
// parent's, and the child goes whole.
enum class Change { kNone, kKeyNullInRow, kKeyOfNoParentInRow, kParentKeysSwapped };

struct Case {
  const char* name;
  // 12,000 parents give the child more data pages than one thread reads;
  // 80,000 do so for the parent too.
  uint64_t parents;
  Change change;
  bool last_row;     // the row changed: the child's last (the last thread's part) or its first
};

// Changes the child's row behind its index's back: the index still lists the
// row under its parent's key. Returns the row's "No".
int64_t change_child_row(const std::filesystem::path& file, Change change, bool last_row) {
  uint64_t at = 0;
  std::vector<uint8_t> bytes;
  int64_t number = 0;
  {
    auto db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    const size_t key = 1;  // "AnaKod"
    EXPECT_EQ(def.columns[key].name, "AnaKod");
    jet::RowId id;
    for (jet::RowCursor rows = db->rows(def); rows.next();) {
      id = rows.id();
      number = rows.value(0).integer;
      if (!last_row) break;
    }
    jet::Page page = db->cache().page(id.page);
    jet::Slot slot = jet::read_slot(page, db->cache().format(), id.row);
    const uint8_t* row = page.data() + slot.start;
    uint16_t columns = static_cast<uint16_t>(row[0] | row[1] << 8);
    const jet::Column& c = def.columns[key];
    uint64_t page_at = uint64_t{page.number()} * db->cache().format().page_size;
    if (change == Change::kKeyNullInRow) {
      uint32_t mask = slot.end - (columns + 7u) / 8u + c.number / 8u;
      at = page_at + mask;
      bytes = {static_cast<uint8_t>(page.data()[mask] & ~(1u << (c.number % 8)))};
    } else {
      at = page_at + slot.start + 2 + c.fixed_offset;
      bytes = {0xF0, 0xFF, 0xFF, 0x7F};  // no parent has this key
    }
  }
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  io.seekp(static_cast<std::streamoff>(at));
  io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(io.good());
  return number;
}

// Swaps the keys ("Kod") of the parent's first and last rows in the rows
// themselves; the parent's index still lists each key under its old row.
void swap_parent_keys(const std::filesystem::path& file) {
  std::vector<uint64_t> at;  // where each row's key lies in the file
  {
    auto db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table("Ana"));
    ASSERT_EQ(def.columns[0].name, "Kod");
    std::vector<jet::RowId> ids;
    for (jet::RowCursor rows = db->rows(def); rows.next();) ids.push_back(rows.id());
    ASSERT_GE(ids.size(), 2u);
    for (jet::RowId id : {ids.front(), ids.back()}) {
      jet::Page page = db->cache().page(id.page);
      jet::Slot slot = jet::read_slot(page, db->cache().format(), id.row);
      ASSERT_FALSE(slot.overflow());
      at.push_back(uint64_t{page.number()} * db->cache().format().page_size + slot.start + 2 + def.columns[0].fixed_offset);
    }
  }
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  char first[4], last[4];
  io.seekg(static_cast<std::streamoff>(at[0]));
  io.read(first, 4);
  io.seekg(static_cast<std::streamoff>(at[1]));
  io.read(last, 4);
  io.seekp(static_cast<std::streamoff>(at[0]));
  io.write(last, 4);
  io.seekp(static_cast<std::streamoff>(at[1]));
  io.write(first, 4);
  ASSERT_TRUE(io.good());
}

class WholeCascade : public ::testing::TestWithParam<Case> {};

TEST_P(WholeCascade, AChildRowThatStaysIsNeverGivenBack) {
  const Case& c = GetParam();
  test_support::ScratchDir dir;
  std::filesystem::path file = dir.path() / "bench.mdb";
  fixture::build(fixture::bench_database(7, c.parents), file);
  const size_t children = mdbtools_row_count(file, "Çocuk");
  ASSERT_EQ(children, 3 * c.parents);
  if (c.change == Change::kNone || c.change == Change::kParentKeysSwapped) {
    if (c.change == Change::kParentKeysSwapped) swap_parent_keys(file);
    {
      auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
      jet::empty_table(*db, "Ana");
    }
    EXPECT_EQ(mdbtools_row_count(file, "Ana"), 0u);
    EXPECT_EQ(mdbtools_row_count(file, "Çocuk"), 0u);
    EXPECT_EQ(index_problems(file), std::vector<std::string>{});
    return;
  }
  const int64_t kept = change_child_row(file, c.change, c.last_row);
  const std::vector<uint8_t> before = read_bytes(file);
  try {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, "Ana");
  } catch (const jet::Error& e) {
    // Refused as damaged (the index names other rows than the table holds):
    // then nothing changed.
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_EQ(read_bytes(file), before);
    return;
  }
  // Or emptied, the row that stays still there.
  auto db = jet::Database::open(file.string());
  jet::TableDef def = db->table_def(db->table("Çocuk"));
  std::vector<int64_t> left;
  for (jet::RowCursor rows = db->rows(def); rows.next();) left.push_back(rows.value(0).integer);
  EXPECT_EQ(left, std::vector<int64_t>{kept});
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeCascade,
                         ::testing::Values(Case{"Whole", 300, Change::kNone, false},
                                           Case{"WholeByThreads", 12000, Change::kNone, false},
                                           Case{"NullInRow", 300, Change::kKeyNullInRow, true},
                                           Case{"NullInRowFirst", 12000, Change::kKeyNullInRow, false},
                                           Case{"NullInRowLast", 12000, Change::kKeyNullInRow, true},
                                           Case{"NoParentInRow", 300, Change::kKeyOfNoParentInRow, true},
                                           Case{"NoParentInRowLast", 12000, Change::kKeyOfNoParentInRow, true},
                                           Case{"ParentKeysSwapped", 300, Change::kParentKeysSwapped, false},
                                           Case{"ParentKeysSwappedByThreads", 80000, Change::kParentKeysSwapped, false},
                                           Case{"NoParentInRowParentByThreads", 80000, Change::kKeyOfNoParentInRow, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// A memo of the emptied table whose pointer leads to a row of another
// table's data page (a damaged or hostile file): that row is never zeroed
// as if it were the memo's data. The emptying is refused as damaged.
TEST(WholeTable, AMemoPointingIntoAnotherTableIsRefused) {
  test_support::ScratchDir dir;
  std::filesystem::path file = dir.path() / "sample.mdb";
  fixture::build(fixture::sample_database(11, 200), file);
  uint64_t pointer_at = 0;
  uint32_t target = 0;
  {
    auto db = jet::Database::open(file.string());
    jet::TableDef other = db->table_def(db->table("Ana"));
    jet::RowCursor other_rows = db->rows(other);
    ASSERT_TRUE(other_rows.next());
    target = other_rows.id().page << 8 | other_rows.id().row;
    jet::TableDef def = db->table_def(db->table("Türler"));
    size_t memo = 0;
    while (memo < def.columns.size() && def.columns[memo].name != "Not") ++memo;
    ASSERT_LT(memo, def.columns.size());
    for (jet::RowCursor rows = db->rows(def); rows.next() && pointer_at == 0;) {
      std::span<const uint8_t> stored;
      if (!rows.stored_bytes(memo, stored) || stored.size() < 12) continue;
      uint32_t word = static_cast<uint32_t>(stored[0] | stored[1] << 8 | stored[2] << 16 | stored[3] << 24);
      if ((word & 0xC0000000u) != 0x40000000u) continue;  // a value on one long-value row
      pointer_at = uint64_t{rows.row_page().number()} * db->cache().format().page_size +
                   static_cast<uint64_t>(stored.data() - rows.row_page().data()) + 4;
    }
  }
  ASSERT_NE(pointer_at, 0u) << "no memo on a long-value row";
  {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(static_cast<std::streamoff>(pointer_at));
    const char bytes[4] = {static_cast<char>(target), static_cast<char>(target >> 8), static_cast<char>(target >> 16),
                           static_cast<char>(target >> 24)};
    io.write(bytes, 4);
    ASSERT_TRUE(io.good());
  }
  expect_emptying_refused(file, "Türler", 3049);
}

}  // namespace
}  // namespace jet_test
