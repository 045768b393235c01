// A table emptied whole gives its pages back: its data pages, its long-value
// pages and its index pages below the roots leave its usage maps, are marked
// free in the database-wide map and read as zeros (or are cut off the end of
// the file), while every other table keeps its pages and rows to the byte.
// Tables that keep rows keep their pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/falloc.h>

#include <algorithm>
#include <map>
#include <set>

#include "corpus.h"
#include "dump_text.h"
#include "faulty_env.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "index_walk.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/free_pages.h"
#include "jet/usage_map.h"
#include "oracles.h"
#include "table_usage.h"

namespace jet_test {
namespace {

bool can_punch_holes(const std::filesystem::path& folder) {
  std::string probe = (folder / "probe").string();
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<char> bytes(1 << 16, 'x');
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 1 << 16) == 0;
  ::close(fd);
  ::unlink(probe.c_str());
  return ok;
}

uint64_t blocks_of(const std::filesystem::path& file) {
  struct stat st{};
  ::stat(file.c_str(), &st);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

struct Case {
  const char* name;
  const char* file;  // a corpus file, or "" for the built database
  std::function<fixture::Database()> built;
  const char* table;
  std::vector<std::string> whole;  // the tables emptied whole
  std::vector<std::string> kept;   // tables that lose rows but keep pages
  bool shrinks = false;            // the pages given back end the file
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

fixture::Database sample_with_reference_maps() {
  fixture::Database db = fixture::sample_database(5, 300);
  db.reference_maps = true;
  return db;
}

const Case kCases[] = {
    // Memos inline, on long-value pages and in chains; indexes of several pages.
    {"TypesTable", "", [] { return fixture::sample_database(3, 400); }, "Türler", {"Türler"}, {}},
    // The parent goes whole; its cascade keeps the children with a NULL key.
    {"CascadeKeepsNullKeys", "", [] { return fixture::sample_database(4, 300); }, "Ana", {"Ana"}, {"Çocuk"}},
    // Every child is reached: both tables go whole, the last pages of the file among them.
    {"WholeCascade", "", [] { return fixture::bench_database(6, 1500); }, "Ana", {"Ana", "Çocuk"}, {}},
    {"ReferenceMaps", "", sample_with_reference_maps, "Türler", {"Türler"}, {}},
    // Access files: a node root over two leaves; memo and OLE chains; Jet 3.
    {"AccessNodeRoot", "compIndexTestV2000.mdb", nullptr, "Table1", {"Table1"}, {}},
    {"AccessLongValues", "test2V2000.mdb", nullptr, "MSP_PROJECTS", {"MSP_PROJECTS"}, {}},
    {"AccessJet3Cascade", "indexTestV1997.mdb", nullptr, "Table2", {"Table2", "Table1"}, {}},
    // The pages given back end these files, which are cut short (the builder
    // puts index pages last, so its files never end in data).
    {"JackcessFileShrinks", "jk-types.mdb", nullptr, "Müşteri Listesi", {"Müşteri Listesi"}, {}, true},
    {"Jet3FileShrinks", "compIndexTestV1997.mdb", nullptr, "Table1", {"Table1"}, {}, true},
};

class FreedPages : public ::testing::TestWithParam<Case> {};

TEST_P(FreedPages, WholeTablesGiveTheirPagesBackAndOthersKeepTheirs) {
  const Case& c = GetParam();
  if (c.file[0] && !corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path file = dir.path() / (c.file[0] ? c.file : "built.mdb");
  if (c.file[0]) {
    writable_copy(corpus_dir() / c.file, file);
  } else {
    fixture::build(c.built(), file);
  }
  auto before = pages_of_every_table(file);
  std::string dump_before = dump_of(file);
  auto reader_before = mdb_reader_row_counts(file);
  uint64_t size_before = std::filesystem::file_size(file);
  uint64_t blocks_before = blocks_of(file);
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, c.table);
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wipe"));
  auto after = pages_of_every_table(file);
  std::string dump_after = dump_of(file);
  auto reader_after = mdb_reader_row_counts(file);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << problem;

  auto db = jet::Database::open(file.string());
  auto read = [&](uint32_t n) { return db->cache().page(n); };
  uint32_t page_size = db->cache().page_size();
  std::vector<uint8_t> zeros(page_size);
  std::set<std::string> whole(c.whole.begin(), c.whole.end()), kept(c.kept.begin(), c.kept.end());
  std::vector<uint32_t> freed;
  for (const auto& [name, pages] : before) {
    const TablePages& now = after.at(name);
    if (!reader_before.count(name)) {  // a system table, which mdb-reader does not list
      EXPECT_EQ(now, pages) << name << " was not emptied, yet its pages changed";
    } else if (whole.count(name)) {
      EXPECT_EQ(now.stored_rows, 0u) << name;
      EXPECT_EQ(mdbtools_row_count(file, name), 0u) << name;
      EXPECT_EQ(reader_after.at(name), 0u) << name;
      EXPECT_TRUE(now.owned.empty()) << name << " still lists data pages";
      EXPECT_EQ(now.roots, pages.roots) << name << ": the roots stay where they are";
      for (uint32_t p : pages.all()) {
        EXPECT_FALSE(std::count(now.long_values.begin(), now.long_values.end(), p)) << name << " lists page " << p;
        EXPECT_FALSE(std::count(now.index.begin(), now.index.end(), p)) << name << " lists page " << p;
        freed.push_back(p);
      }
    } else if (kept.count(name)) {
      EXPECT_EQ(now.owned, pages.owned) << name << " keeps rows, so it keeps its pages";
      EXPECT_EQ(now.long_values, pages.long_values) << name;
    } else {
      EXPECT_EQ(now, pages) << name << " was not emptied, yet its pages changed";
      EXPECT_EQ(rows_in_dump(dump_after, name), rows_in_dump(dump_before, name)) << name;
      EXPECT_EQ(reader_after.at(name), reader_before.at(name)) << name;
    }
  }
  // Each page given back reads as zeros and is free in page 1, or is gone
  // with the end of the file; no other table lists it.
  uint32_t page_count = db->cache().page_count();
  for (uint32_t p : freed) {
    if (p >= page_count) continue;
    EXPECT_TRUE(jet::page_marked_free(read, db->cache().format(), p)) << "page " << p << " is not marked free";
    std::vector<uint8_t> bytes(page_size);
    db->file().read(uint64_t{p} * page_size, bytes);
    EXPECT_EQ(bytes, zeros) << "page " << p << " still holds bytes";
    for (const auto& [name, pages] : after) {
      auto all = pages.all();
      EXPECT_FALSE(std::count(all.begin(), all.end(), p) || pages.roots.count(p)) << name << " uses freed page " << p;
    }
  }
  uint64_t size_after = std::filesystem::file_size(file);
  EXPECT_EQ(size_after % page_size, 0u);
  std::sort(freed.begin(), freed.end());
  bool freed_tail = !freed.empty() && freed.back() + 1 == size_before / page_size;
  EXPECT_EQ(freed_tail, c.shrinks) << "the case does not test what it says";
  if (freed_tail) {
    EXPECT_LT(size_after, size_before) << "the freed pages at the end were not cut off";
    EXPECT_LT(page_count, freed.back());
  } else {
    EXPECT_EQ(size_after, size_before);
  }
  // Jet 3's 2 KB pages are smaller than a disk block, so only Jet 4's are measured.
  if (page_size >= 4096 && can_punch_holes(dir.path())) {
    uint64_t in_middle = std::count_if(freed.begin(), freed.end(), [&](uint32_t p) { return p < page_count; });
    EXPECT_LE(blocks_of(file) + in_middle * page_size * 9 / 10, blocks_before) << "the freed pages kept their blocks";
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, FreedPages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The order the crash table relies on: the list of pages to wipe is durable
// (synced, its folder synced) before the commit point, the journal's
// removal; the pages are wiped after it and synced before the list goes.
TEST(FreedPagesOrder, TheWipeListIsDurableBeforeTheCommitAndTheWipeAfterIt) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "order.mdb";
  writable_copy(corpus_dir() / "jk-types.mdb", file);
  std::vector<std::string> steps;
  FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
  env.set_hook([&](const std::string& operation, const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (operation != "lock" && operation != "lock shared") steps.push_back(operation + " " + name);
  });
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite, env);
    jet::empty_table(*db, "Müşteri Listesi");
  }
  auto at = [&](const std::string& step) {
    return std::find(steps.begin(), steps.end(), step) - steps.begin();
  };
  auto last = [&](const std::string& step) {
    return steps.rend() - std::find(steps.rbegin(), steps.rend(), step) - 1;
  };
  ptrdiff_t commit = at("remove order.mdb-journal");
  ASSERT_LT(commit, static_cast<ptrdiff_t>(steps.size()));
  EXPECT_LT(at("sync order.mdb-wipe"), commit);
  EXPECT_LT(last("sync folder order.mdb-wipe"), commit);
  EXPECT_GT(at("truncate order.mdb"), commit) << "the freed pages that end the file were not cut off after the commit";
  ptrdiff_t removed = at("remove order.mdb-wipe");
  EXPECT_GT(removed, commit);
  EXPECT_LT(last("sync order.mdb"), removed) << "the wipe was not synced before its list went";
  EXPECT_GT(last("sync order.mdb"), at("truncate order.mdb"));
}

// A file that can neither punch holes nor be shortened (a file system
// without either): the pages given back are zeroed by writes instead, and
// the file keeps its size.
class PlainFile final : public jet::PageFile {
 public:
  explicit PlainFile(std::vector<uint8_t> bytes) : f_(jet::memory_file(std::move(bytes), "plain.mdb")) {}
  const std::string& name() const override { return f_->name(); }
  uint64_t size() const override { return f_->size(); }
  bool writable() const override { return true; }
  void read(uint64_t offset, std::span<uint8_t> out) override { f_->read(offset, out); }
  void write(uint64_t offset, std::span<const uint8_t> data) override { f_->write(offset, data); }
  void sync() override {}
  bool lock_exclusive() override { return true; }
  void unlock() override {}
  uint64_t version() const override { return f_->version(); }

 private:
  std::unique_ptr<jet::PageFile> f_;
};

TEST(FreedPagesWithoutHoles, ZerosAreWrittenAndTheFileKeepsItsSize) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "plain.mdb";
  std::vector<uint8_t> bytes = read_bytes(corpus_dir() / "jk-types.mdb");
  write_bytes(file, bytes);
  std::vector<uint32_t> freed = pages_of_every_table(file).at("Müşteri Listesi").all();
  ASSERT_FALSE(freed.empty());
  auto db = jet::Database::open(std::make_unique<PlainFile>(bytes));
  jet::empty_table(*db, "Müşteri Listesi");
  std::vector<uint8_t> after(db->file().size());
  db->file().read(0, after);
  EXPECT_EQ(after.size(), bytes.size());
  uint32_t page_size = db->cache().page_size();
  for (uint32_t p : freed)
    EXPECT_TRUE(std::all_of(after.begin() + size_t{p} * page_size, after.begin() + size_t{p + 1} * page_size,
                            [](uint8_t b) { return b == 0; }))
        << "page " << p << " was not zeroed";
  db.reset();
  write_bytes(file, after);
  EXPECT_EQ(mdbtools_row_count(file, "Müşteri Listesi"), 0u);
  for (const std::string& problem : index_problems(file)) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace jet_test
