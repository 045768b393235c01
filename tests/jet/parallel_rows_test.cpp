// jettool's rows and dump written by several threads, each taking runs of a
// table's data pages, must be byte for byte what one cursor writes: for every
// table of the corpus and of built files, with runs as short as one page, for
// a damaged file the same text before the error and the same error, and when
// the threads cannot open the file the same text from the calling thread.
#include <gtest/gtest.h>

#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "fixture_builder.h"
#include "fixture_layout.h"
#include "fixture_sets.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/error.h"
#include "tsv.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

struct Written {
  std::string text;
  std::string error;  // "NUMBER: DESCRIPTION", empty when none
};

Written rows_text(const fs::path& file, const std::string& table, unsigned threads, size_t chunk_pages) {
  Written w;
  std::ostringstream out;
  try {
    std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
    jet::ReadScope scope(*db);
    jet::TableDef def = db->table_def(db->table(table, true));
    jettool::RowsOptions options;
    options.threads = threads;
    options.chunk_pages = chunk_pages;
    options.threaded_from_pages = 0;
    jettool::write_rows_tsv(*db, def, options, out);
  } catch (const jet::Error& e) {
    w.error = std::to_string(e.number()) + ": " + e.description();
  }
  w.text = out.str();
  return w;
}

std::vector<std::string> table_names(const fs::path& file) {
  std::vector<std::string> names;
  std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
  jet::ReadScope scope(*db);
  for (const jet::CatalogObject* t : db->tables()) names.push_back(t->name);
  return names;
}

void expect_same_in_pieces(const fs::path& file) {
  for (const std::string& table : table_names(file)) {
    const Written alone = rows_text(file, table, 1, 64);
    for (auto [threads, chunk_pages] : {std::pair{2u, size_t{1}}, std::pair{5u, size_t{3}}}) {
      const Written pieces = rows_text(file, table, threads, chunk_pages);
      EXPECT_EQ(pieces.error, alone.error) << file.filename() << " " << table;
      EXPECT_TRUE(pieces.text == alone.text)
          << file.filename() << " " << table << ": " << threads << " threads, " << chunk_pages << " pages a piece, "
          << pieces.text.size() << " bytes against " << alone.text.size();
    }
  }
}

TEST(ParallelRows, CorpusTablesComeOutAsFromOneCursor) {
  if (!corpus_present()) GTEST_SKIP() << "the corpus is absent";
  for (const std::string& name : corpus_files()) {
    try {
      table_names(corpus_dir() / name);
    } catch (const jet::Error&) {
      continue;  // a file that does not open (a password) has no rows to write
    }
    expect_same_in_pieces(corpus_dir() / name);
  }
}

TEST(ParallelRows, BuiltTablesComeOutAsFromOneCursor) {
  ScratchDir dir;
  fixture::build(fixture::sample_database(11, 300), dir.path() / "sample.mdb");
  fixture::build(fixture::bench_database(3, 3000), dir.path() / "bench.mdb");
  expect_same_in_pieces(dir.path() / "sample.mdb");
  expect_same_in_pieces(dir.path() / "bench.mdb");
}

// A data page in the middle of the child table whose first row lies past
// the page: the rows of the pages before it come out, then the error, as
// from one cursor, however many threads wrote the pieces after it.
TEST(ParallelRows, ADamagedPageStopsTheOutputWhereOneCursorStops) {
  ScratchDir dir;
  const fs::path file = dir.path() / "bench.mdb";
  fixture::build(fixture::bench_database(4, 3000), file);
  uint32_t page = 0;
  uint32_t page_size = 0;
  uint32_t row_table = 0;
  {
    std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
    jet::ReadScope scope(*db);
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    jet::RowCursor cursor = db->rows(def);
    ASSERT_GT(cursor.data_pages().size(), 20u);
    page = cursor.data_pages()[cursor.data_pages().size() / 2];
    page_size = db->cache().page_size();
    row_table = db->cache().format().data_row_table;
  }
  std::vector<uint8_t> bytes = read_bytes(file);
  const size_t slot = size_t{page} * page_size + row_table;
  bytes[slot] = 0xFF;
  bytes[slot + 1] = 0x1F;
  write_bytes(file, bytes);

  const Written alone = rows_text(file, "Çocuk", 1, 64);
  ASSERT_NE(alone.error, "");
  EXPECT_EQ(alone.error.substr(0, 6), "3049: ") << alone.error;
  EXPECT_FALSE(alone.text.empty());
  for (auto [threads, chunk_pages] : {std::pair{2u, size_t{1}}, std::pair{4u, size_t{2}}, std::pair{3u, size_t{7}}}) {
    const Written pieces = rows_text(file, "Çocuk", threads, chunk_pages);
    EXPECT_EQ(pieces.error, alone.error) << threads << " threads, " << chunk_pages << " pages a piece";
    EXPECT_TRUE(pieces.text == alone.text) << threads << " threads, " << chunk_pages << " pages a piece: "
                                           << pieces.text.size() << " bytes against " << alone.text.size();
  }
}

// A usage map of an unknown kind: the header line is out before the error,
// on one thread or several.
TEST(ParallelRows, ADamagedUsageMapFailsAfterTheHeader) {
  ScratchDir dir;
  const fs::path file = dir.path() / "bench.mdb";
  fixture::build(fixture::bench_database(5, 3000), file);
  size_t map_at = 0;
  {
    std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
    jet::ReadScope scope(*db);
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    const size_t page = size_t{def.owned_pages.page} * db->cache().page_size();
    const jet::Page holder = db->cache().page(def.owned_pages.page);
    const uint16_t slot = jet::load_u16(holder.data() + db->cache().format().data_row_table + 2 * def.owned_pages.row);
    map_at = page + (slot & 0x1FFF);
  }
  std::vector<uint8_t> bytes = read_bytes(file);
  ASSERT_LT(map_at, bytes.size());
  bytes[map_at] = 0x07;
  write_bytes(file, bytes);
  for (unsigned threads : {1u, 4u}) {
    const Written w = rows_text(file, "Çocuk", threads, 1);
    EXPECT_EQ(w.error.substr(0, 6), "3049: ") << w.error;
    EXPECT_EQ(w.text, "No\tAnaKod\tAçıklama\tMiktar\n") << threads << " threads";
  }
}

// The rows of an open database's table, written by three threads taking two
// pages at a time, whatever the table's size.
std::string threaded_rows(jet::Database& db, const jet::TableDef& def) {
  jettool::RowsOptions options;
  options.threads = 3;
  options.chunk_pages = 2;
  options.threaded_from_pages = 0;
  std::ostringstream out;
  jettool::write_rows_tsv(db, def, options, out);
  return out.str();
}

// When no thread can open the file again (it was removed after this open),
// the calling thread writes every piece itself: the same text, no error.
TEST(ParallelRows, WithNoThreadAbleToOpenTheFileTheCallerWritesTheRows) {
  ScratchDir dir;
  const fs::path file = dir.path() / "bench.mdb";
  fixture::build(fixture::bench_database(6, 3000), file);
  const Written alone = rows_text(file, "Çocuk", 1, 64);
  ASSERT_EQ(alone.error, "");
  std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
  jet::ReadScope scope(*db);
  jet::TableDef def = db->table_def(db->table("Çocuk"));
  fs::remove(file);
  const std::string text = threaded_rows(*db, def);
  EXPECT_TRUE(text == alone.text) << text.size() << " bytes against " << alone.text.size();
}

// A file renamed over the path after this open is not what the caller
// reads: the threads, which open the path again, must not read it instead.
TEST(ParallelRows, AFileRenamedOverThePathIsNotReadInstead) {
  ScratchDir dir;
  const fs::path file = dir.path() / "bench.mdb";
  const fs::path other = dir.path() / "other.mdb";
  fixture::build(fixture::bench_database(6, 3000), file);
  fixture::build(fixture::bench_database(7, 3000), other);
  const Written alone = rows_text(file, "Çocuk", 1, 64);
  ASSERT_EQ(alone.error, "");
  ASSERT_NE(rows_text(other, "Çocuk", 1, 64).text, alone.text);
  std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
  jet::ReadScope scope(*db);
  jet::TableDef def = db->table_def(db->table("Çocuk"));
  fs::rename(other, file);
  const std::string text = threaded_rows(*db, def);
  EXPECT_TRUE(text == alone.text) << text.size() << " bytes against " << alone.text.size();
}

Written dump_text(const fs::path& file, const jettool::PieceOptions& options) {
  Written w;
  std::ostringstream out;
  try {
    jettool::dump(file.string(), out, options);
  } catch (const jet::Error& e) {
    w.error = std::to_string(e.number()) + ": " + e.description();
  }
  w.text = out.str();
  return w;
}

// jettool's own choice (four threads for tables of 512 data pages or more,
// 64 pages a piece) and short pieces on every table.
const jettool::PieceOptions kDumpThreads[] = {{4, 64, 512}, {3, 2, 0}};

// Files whose large tables take threads with jettool's own options: the
// interleaved bench file (memos on shared long-value pages, chains) and the
// plain one; and every column type in short pieces.
TEST(ParallelRows, ADumpComesOutAsFromOneThread) {
  ScratchDir dir;
  fixture::build(fixture::interleaved_bench_database(8, 8000), dir.path() / "interleaved.mdb");
  fixture::build(fixture::bench_database(8, 12000), dir.path() / "bench.mdb");
  fixture::build(fixture::sample_database(8, 300), dir.path() / "sample.mdb");
  for (const char* name : {"interleaved.mdb", "bench.mdb", "sample.mdb"}) {
    const fs::path file = dir.path() / name;
    if (std::string(name) != "sample.mdb") {
      std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
      jet::TableDef def = db->table_def(db->table("Çocuk"));
      ASSERT_GE(db->rows(def).data_pages().size(), 512u) << name << ": too small to take threads";
    }
    const Written alone = dump_text(file, {});
    ASSERT_EQ(alone.error, "") << name;
    for (const jettool::PieceOptions& options : kDumpThreads) {
      const Written threaded = dump_text(file, options);
      EXPECT_EQ(threaded.error, "") << name;
      EXPECT_TRUE(threaded.text == alone.text) << name << ": " << options.threads << " threads, "
                                               << threaded.text.size() << " bytes against " << alone.text.size();
    }
  }
}

// A damaged data page in the middle of the child table: the same text
// before the error, and the same error, from one thread or several.
TEST(ParallelRows, ADumpOfADamagedPageStopsWhereOneThreadStops) {
  ScratchDir dir;
  const fs::path file = dir.path() / "bench.mdb";
  fixture::build(fixture::interleaved_bench_database(9, 3000), file);
  uint32_t page = 0, page_size = 0, row_table = 0;
  {
    std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    jet::RowCursor cursor = db->rows(def);
    page = cursor.data_pages()[cursor.data_pages().size() / 2];
    page_size = db->cache().page_size();
    row_table = db->cache().format().data_row_table;
  }
  std::vector<uint8_t> bytes = read_bytes(file);
  bytes[size_t{page} * page_size + row_table] = 0xFF;
  bytes[size_t{page} * page_size + row_table + 1] = 0x1F;
  write_bytes(file, bytes);
  const Written alone = dump_text(file, {});
  ASSERT_EQ(alone.error.substr(0, 6), "3049: ") << alone.error;
  for (const jettool::PieceOptions& options : kDumpThreads) {
    const Written threaded = dump_text(file, {options.threads, options.chunk_pages, 0});
    EXPECT_EQ(threaded.error, alone.error);
    EXPECT_TRUE(threaded.text == alone.text) << options.threads << " threads: " << threaded.text.size()
                                             << " bytes against " << alone.text.size();
  }
}

}  // namespace
}  // namespace jet_test
