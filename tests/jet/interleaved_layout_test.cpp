// The bench file laid out as outside writers lay files out (rows added in
// turn, so the two tables' data pages and their long-value pages interleave)
// must read back as the values it was given, to our reader, mdb-reader and
// mdbtools, with every index agreeing with the rows; and emptying its parent
// with the cascade must leave every reader seeing both tables empty.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fixture_builder.h"
#include "fixture_layout.h"
#include "index_walk.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "oracles.h"
#include "scratch_dir.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint64_t kParents = 600;

std::vector<fixture::Row> expected(const fixture::Table& t) {
  std::vector<fixture::Row> rows(t.row_count);
  for (uint64_t n = 0; n < t.row_count; ++n) {
    rows[n].assign(t.columns.size(), {});
    t.row(n, rows[n]);
  }
  return rows;
}

// A value our reader gives against the one the description gave.
bool same_as_ours(const fixture::Value& want, const jet::Value& got) {
  if (want.kind == fixture::Value::kNull) return got.is_null();
  if (want.kind == fixture::Value::kInteger) return got.integer == want.integer;
  if (want.kind == fixture::Value::kReal) return got.real == want.real;
  return std::string(got.bytes) == want.bytes;
}

class InterleavedBench : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = fixture::interleaved_bench_database(5, kParents);
    file_ = dir_.path() / "interleaved.mdb";
    fixture::build(db_, file_);
  }

  test_support::ScratchDir dir_;
  fixture::Database db_;
  fs::path file_;
};

// The layout itself: pages of the parent lie between pages of the child,
// and memos of both tables lie on long-value pages among them (some inline,
// most on shared pages, some in chains).
TEST_F(InterleavedBench, PagesOfTheTwoTablesInterleave) {
  auto db = jet::Database::open(file_.string());
  jet::TableDef ana = db->table_def(db->table("Ana"));
  jet::TableDef cocuk = db->table_def(db->table("Çocuk"));
  jet::RowCursor parents = db->rows(ana);
  jet::RowCursor children = db->rows(cocuk);
  ASSERT_GE(parents.data_pages().size(), 8u);
  const auto& child_pages = children.data_pages();
  size_t between = 0;
  for (uint32_t p : parents.data_pages())
    between += p > child_pages.front() && p < child_pages.back();
  EXPECT_GE(between, parents.data_pages().size() - 2) << "the parent's data pages are not among the child's";
  size_t long_value_pages = 0;
  for (uint32_t p = child_pages.front(); p < child_pages.back(); ++p) {
    jet::Page page = db->cache().page(p);
    if (page.type() == 0x01 && std::memcmp(page.data() + 4, "LVAL", 4) == 0) ++long_value_pages;
  }
  EXPECT_GE(long_value_pages, 20u) << "too few long-value pages among the data pages";
  size_t inline_memos = 0, chained = 0;
  for (const fixture::Table& t : db_.tables)
    for (const fixture::Row& r : expected(t)) {
      if (r[4].kind == fixture::Value::kNull) continue;
      // Stored as two bytes a character past 1,024 characters: more than a
      // page's worth past about 2,040.
      size_t chars = 0;
      for (char ch : r[4].bytes) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      inline_memos += r[4].bytes.size() < 40;
      chained += chars > 2100;
    }
  EXPECT_GT(inline_memos, 20u);
  EXPECT_GT(chained, 5u);
}

TEST_F(InterleavedBench, EveryReaderGetsTheRowsAndTheIndexesAgree) {
  auto db = jet::Database::open(file_.string());
  std::map<std::string, size_t> mdb_reader = mdb_reader_row_counts(file_);
  for (const fixture::Table& t : db_.tables) {
    EXPECT_EQ(mdbtools_row_count(file_, t.name), t.row_count) << t.name << " (mdbtools)";
    EXPECT_EQ(mdb_reader[t.name], t.row_count) << t.name << " (mdb-reader)";
    jet::TableDef def = db->table_def(db->table(t.name));
    EXPECT_EQ(def.row_count, t.row_count) << t.name;
    std::vector<fixture::Row> want = expected(t);
    uint64_t n = 0, wrong = 0;
    for (jet::RowCursor rows = db->rows(def); rows.next() && n < want.size(); ++n)
      for (size_t c = 0; c < t.columns.size(); ++c)
        if (!same_as_ours(want[n][c], rows.value(c)) && wrong++ < 5)
          ADD_FAILURE() << t.name << " row " << n << " column " << t.columns[c].name << " differs";
    EXPECT_EQ(n, t.row_count) << t.name << " (our reader)";
  }
  for (const std::string& problem : index_problems(file_)) ADD_FAILURE() << problem;
}

// Text and memos as the oracles read them: every value for mdb-reader, and
// for mdbtools each memo of the first rows that have one.
TEST_F(InterleavedBench, OraclesReadTheTextAndMemos) {
  CommandResult r = run_command({"node", MDB_ORACLE_DIR "/dump_values.mjs", file_.string()});
  ASSERT_EQ(r.status, 0) << "mdb-reader failed (run scripts/test, which installs it into the build folder): " << r.err;
  json all = json::parse(r.out);
  for (const fixture::Table& t : db_.tables) {
    std::vector<fixture::Row> want = expected(t);
    const json& rows = all[t.name]["rows"];
    ASSERT_EQ(rows.size(), want.size()) << t.name;
    size_t wrong = 0;
    for (size_t n = 0; n < want.size(); ++n)
      for (size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].type != fixture::Type::kText && t.columns[c].type != fixture::Type::kMemo) continue;
        const json want_json = want[n][c].kind == fixture::Value::kNull ? json() : json(want[n][c].bytes);
        if (rows[n][c] != want_json && wrong++ < 5)
          ADD_FAILURE() << t.name << " row " << n << " column " << t.columns[c].name << ": " << rows[n][c].dump();
      }
    CommandResult csv = run_command({"mdb-export", file_.string(), t.name});
    ASSERT_EQ(csv.status, 0) << csv.err;
    size_t checked = 0;
    for (size_t n = 0; n < want.size() && checked < 12; ++n) {
      if (want[n][4].kind == fixture::Value::kNull) continue;
      ++checked;
      EXPECT_NE(csv.out.find(",\"" + want[n][4].bytes + "\"\n"), std::string::npos)
          << t.name << " row " << n << ": mdb-export lacks its memo";
    }
    EXPECT_EQ(checked, 12u) << t.name;
  }
}

TEST_F(InterleavedBench, EmptyingTheParentCascadesForEveryReader) {
  {
    auto db = jet::Database::open(file_.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, "Ana");
  }
  std::map<std::string, size_t> mdb_reader = mdb_reader_row_counts(file_);
  auto db = jet::Database::open(file_.string());
  for (const fixture::Table& t : db_.tables) {
    EXPECT_EQ(mdbtools_row_count(file_, t.name), 0u) << t.name << " (mdbtools)";
    EXPECT_EQ(mdb_reader[t.name], 0u) << t.name << " (mdb-reader)";
    jet::TableDef def = db->table_def(db->table(t.name));
    jet::RowCursor rows = db->rows(def);
    EXPECT_FALSE(rows.next()) << t.name << " (our reader)";
  }
  for (const std::string& problem : index_problems(file_)) ADD_FAILURE() << "after emptying: " << problem;
  // Long-value pages the two tables' memos shared went with both tables:
  // none is left in the file.
  std::ifstream in(file_, std::ios::binary);
  std::vector<char> page(4096);
  size_t long_value_pages = 0;
  while (in.read(page.data(), static_cast<std::streamsize>(page.size())))
    long_value_pages += page[0] == 0x01 && std::memcmp(page.data() + 4, "LVAL", 4) == 0;
  EXPECT_EQ(long_value_pages, 0u);
}

}  // namespace
}  // namespace jet_test
