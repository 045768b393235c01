// The bench file whose cascade keeps a tenth of the child rows (their key is
// NULL, and they lie on every data page of the child): the oracles read it as
// built, and emptying the parent leaves exactly those rows for every reader,
// the indexes agreeing and the file whole. The emptying reads each page of
// the file once, and however many batches it writes, one thread writes them.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "faulty_env.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "index_walk.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "oracles.h"
#include "scratch_dir.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint64_t kParents = 300;

// The "No" of every child row the description gives a NULL key, with its text.
std::map<int64_t, std::string> null_key_children(const fixture::Table& child) {
  std::map<int64_t, std::string> out;
  fixture::Row row;
  for (uint64_t n = 0; n < child.row_count; ++n) {
    row.assign(child.columns.size(), {});
    child.row(n, row);
    if (row[1].kind == fixture::Value::kNull) out[row[0].integer] = row[2].bytes;
  }
  return out;
}

// The first column of each line mdb-export writes for the table, header left out.
std::set<int64_t> exported_numbers(const fs::path& file, const std::string& table) {
  CommandResult csv = run_command({"mdb-export", "-H", file.string(), table});
  if (csv.status != 0) throw std::runtime_error("mdb-export failed: " + csv.err);
  std::set<int64_t> out;
  std::istringstream lines(csv.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.insert(std::stoll(line.substr(0, line.find(','))));
  return out;
}

// Child rows as mdb-reader reads them: "No" and "Açıklama" by "No", and how
// many have a NULL "AnaKod".
struct ReaderView {
  std::map<int64_t, std::string> text;
  size_t null_keys = 0;
};

ReaderView mdb_reader_children(const fs::path& file) {
  CommandResult r = run_command({"node", MDB_ORACLE_DIR "/dump_values.mjs", file.string()});
  if (r.status != 0) throw std::runtime_error("mdb-reader failed (run scripts/test, which installs it): " + r.err);
  const json child = json::parse(r.out)["Çocuk"];
  ReaderView out;
  for (const json& row : child["rows"]) {
    out.text[row[0].get<int64_t>()] = row[2].get<std::string>();
    out.null_keys += row[1].is_null();
  }
  return out;
}

class PartialBench : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = fixture::bench_partial_database(7, kParents);
    file_ = dir_.path() / "partial.mdb";
    fixture::build(db_, file_);
    kept_ = null_key_children(db_.tables[1]);
    std::ifstream in(file_, std::ios::binary);
    before_.assign(std::istreambuf_iterator<char>(in), {});
  }

  // The child's data pages, as its usage map lists them.
  std::vector<uint32_t> child_data_pages() {
    auto db = jet::Database::open(file_.string());
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    jet::RowCursor rows = db->rows(def);
    return {rows.data_pages().begin(), rows.data_pages().end()};
  }

  test_support::ScratchDir dir_;
  fixture::Database db_;
  fs::path file_;
  std::map<int64_t, std::string> kept_;
  std::vector<uint8_t> before_;  // the file as built
};

TEST_F(PartialBench, OraclesReadItAsBuiltWithNullKeysOnEveryChildPage) {
  ASSERT_EQ(kept_.size(), 3 * kParents / 10);
  EXPECT_EQ(mdbtools_row_count(file_, "Ana"), kParents);
  EXPECT_EQ(mdbtools_row_count(file_, "Çocuk"), 3 * kParents);
  EXPECT_EQ(exported_numbers(file_, "Çocuk").size(), 3 * kParents);
  ReaderView reader = mdb_reader_children(file_);
  EXPECT_EQ(reader.text.size(), 3 * kParents);
  EXPECT_EQ(reader.null_keys, kept_.size());
  for (const std::string& problem : index_problems(file_)) ADD_FAILURE() << "as built: " << problem;

  // Every data page of the child keeps some rows and loses others.
  auto db = jet::Database::open(file_.string());
  jet::TableDef def = db->table_def(db->table("Çocuk"));
  std::map<uint32_t, std::pair<size_t, size_t>> per_page;  // NULL keys, other rows
  for (jet::RowCursor rows = db->rows(def); rows.next();) {
    auto& [nulls, others] = per_page[rows.id().page];
    ++(rows.value(1).is_null() ? nulls : others);
  }
  ASSERT_GE(per_page.size(), 4u);
  for (const auto& [page, counts] : per_page) {
    EXPECT_GT(counts.first, 0u) << "page " << page << " keeps no row";
    EXPECT_GT(counts.second, 0u) << "page " << page << " loses no row";
  }
}

TEST_F(PartialBench, EmptyingTheParentKeepsExactlyTheNullKeyChildrenReadingEachPageOnce) {
  const uint32_t page_size = 4096;
  std::map<uint64_t, int> reads;  // page -> times read during the emptying
  {
    FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
    auto db = jet::Database::open(file_.string(), jet::OpenMode::kReadWrite, env);
    const std::string name = db->file_name();
    env.set_read_hook([&](const std::string& path, uint64_t offset, size_t size) {
      if (path != name) return;
      for (uint64_t p = offset / page_size; p * page_size < offset + size; ++p) ++reads[p];
    });
    jet::empty_table(*db, "Ana");
  }
  ASSERT_FALSE(reads.empty()) << "the fault layer saw no read";
  // Data and index pages of both tables, each read once (what describes the
  // tables, page 1 and the pages holding their maps, is read again to list
  // the freed pages).
  std::set<uint32_t> tables, rows_pages;
  {
    auto db = jet::Database::open(file_.string());
    for (const char* name : {"Ana", "Çocuk"}) {
      jet::TableDef def = db->table_def(db->table(name));
      tables.insert(def.page);
      jet::RowCursor rows = db->rows(def);
      rows_pages.insert(rows.data_pages().begin(), rows.data_pages().end());
    }
  }
  size_t checked = 0;
  for (uint32_t page = 0; page * page_size < before_.size(); ++page) {
    const uint8_t* bytes = before_.data() + size_t{page} * page_size;
    uint32_t owner = static_cast<uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
    bool index_page = (bytes[0] == 0x03 || bytes[0] == 0x04) && tables.count(owner);
    if (!index_page && !rows_pages.count(page)) continue;
    ++checked;
    EXPECT_EQ(reads[page], 1) << "page " << page << " of type " << int{bytes[0]};
  }
  EXPECT_GT(checked, child_data_pages().size());

  EXPECT_EQ(mdbtools_row_count(file_, "Ana"), 0u);
  EXPECT_EQ(mdbtools_row_count(file_, "Çocuk"), kept_.size());
  std::set<int64_t> want;
  for (const auto& [number, text] : kept_) want.insert(number);
  EXPECT_EQ(exported_numbers(file_, "Çocuk"), want) << "mdbtools";
  ReaderView reader = mdb_reader_children(file_);
  EXPECT_EQ(reader.text, kept_) << "mdb-reader";
  EXPECT_EQ(reader.null_keys, kept_.size());
  EXPECT_EQ(mdb_reader_row_counts(file_)["Ana"], 0u);

  auto db = jet::Database::open(file_.string());
  jet::TableDef def = db->table_def(db->table("Çocuk"));
  EXPECT_EQ(def.row_count, kept_.size()) << "stored row count";
  std::map<int64_t, std::string> ours;
  for (jet::RowCursor rows = db->rows(def); rows.next();) ours[rows.value(0).integer] = std::string(rows.value(2).bytes);
  EXPECT_EQ(ours, kept_) << "our reader";
  for (const std::string& problem : index_problems(file_)) ADD_FAILURE() << "after emptying: " << problem;
  CommandResult check = run_command({JETTOOL_PATH, "check", file_.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Batches of four pages make more than ten batches; the journal's and the
// file's writes and syncs all come from one thread besides the caller's.
TEST_F(PartialBench, OneThreadWritesEveryBatch) {
  std::set<long> writers;
  size_t batches = 0;
  {
    FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
    auto db = jet::Database::open(file_.string(), jet::OpenMode::kReadWrite, env);
    const long caller = syscall(SYS_gettid);
    env.set_hook([&](const std::string& operation, const std::string& path) {
      if (operation == "sync" && path.find("-journal") != std::string::npos) ++batches;
      long thread = syscall(SYS_gettid);
      if (thread != caller && (operation == "write" || operation == "sync")) writers.insert(thread);
    });
    jet::empty_table(*db, "Ana", 4);
  }
  EXPECT_GE(batches, 10u);
  EXPECT_EQ(writers.size(), 1u) << "threads that wrote batches";
  EXPECT_EQ(mdbtools_row_count(file_, "Çocuk"), kept_.size());
  for (const std::string& problem : index_problems(file_)) ADD_FAILURE() << "after emptying: " << problem;
}

// Pages that rows are deleted from are journaled as the scan read them, and
// one batch holds the pages of several of the scan's runs (the scan reads on
// while the batch waits): a write of the file failing at any point before
// the commit puts every page back from the journal, byte for byte, and the
// emptying can then be run again.
TEST_F(PartialBench, AFailedWritePutsTheFileBackFromTheJournal) {
  std::vector<int> file_writes;  // the steps that write the database itself
  {
    FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
    auto db = jet::Database::open(file_.string(), jet::OpenMode::kReadWrite, env);
    const std::string name = db->file_name();
    env.set_hook([&](const std::string& operation, const std::string& path) {
      if (operation == "write" && path == name) file_writes.push_back(env.steps() + 1);
    });
    jet::empty_table(*db, "Ana");
  }
  ASSERT_GE(file_writes.size(), 2u);
  const fs::path copy = dir_.path() / "failing.mdb";
  for (int step : file_writes) {
    {
      std::ofstream out(copy, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(before_.data()), static_cast<std::streamsize>(before_.size()));
    }
    FaultyEnv env(step, FaultyEnv::Mode::kFailOnce);
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
    EXPECT_THROW(jet::empty_table(*db, "Ana"), jet::Error) << "step " << step;
    EXPECT_TRUE(env.failed()) << "step " << step;
    std::ifstream in(copy, std::ios::binary);
    std::vector<uint8_t> now{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(now == before_) << "the file differs after the write failed at step " << step;
    EXPECT_FALSE(fs::exists(copy.string() + "-journal")) << "step " << step;
  }
  auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
  jet::empty_table(*db, "Ana");
  EXPECT_EQ(mdbtools_row_count(copy, "Çocuk"), kept_.size());
}

}  // namespace
}  // namespace jet_test
