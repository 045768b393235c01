// How fast the engine reads real files: the first screen of the corpus's largest
// table (open included), a full scan of every value of that table, that table
// as `jettool rows` text, and a full dump of the largest corpus file. The
// corpus folder is MDB_CORPUS_DIR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <vector>

#include "commands.h"
#include "dump.h"
#include "jet/database.h"
#include "jet/error.h"

namespace {

namespace fs = std::filesystem;

struct LargestTable {
  fs::path file;
  std::string table;
  uint64_t cells = 0;  // stored row count times columns
};

// The corpus's .mdb files sorted by name; none when the folder is absent.
std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  if (fs::is_directory(MDB_CORPUS_DIR))
    for (const auto& entry : fs::directory_iterator(MDB_CORPUS_DIR))
      if (entry.path().extension() == ".mdb") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The table with the most values over the whole corpus (ties go to the first name).
LargestTable find_largest_table() {
  LargestTable best;
  for (const fs::path& file : corpus_files()) {
    try {
      auto db = jet::Database::open(file.string());
      for (const jet::CatalogObject* t : db->tables()) {
        jet::TableDef def = db->table_def(*t);
        uint64_t cells = uint64_t{def.row_count} * def.columns.size();
        if (cells > best.cells) best = {file, t->name, cells};
      }
    } catch (const jet::Error&) {
      // Files the reader refuses (a password) are no candidates.
    }
  }
  return best;
}

// The largest corpus file by size that the reader opens (ties go to the first name).
fs::path find_largest_file() {
  fs::path best;
  for (const fs::path& file : corpus_files()) {
    if (!best.empty() && fs::file_size(file) <= fs::file_size(best)) continue;
    try {
      jet::Database::open(file.string());
      best = file;
    } catch (const jet::Error&) {
    }
  }
  return best;
}

const LargestTable& largest_table() {
  static const LargestTable table = find_largest_table();
  return table;
}

// Reads up to `limit` rows, every value, and returns how many rows there were.
int64_t read_rows(jet::Database& db, const jet::TableDef& def, int64_t limit) {
  jet::RowCursor cursor = db.rows(def);
  int64_t rows = 0;
  while (rows < limit && cursor.next()) {
    for (size_t i = 0; i < def.columns.size(); ++i) benchmark::DoNotOptimize(cursor.value(i));
    ++rows;
  }
  return rows;
}

void BM_OpenAndFirst50Rows(benchmark::State& state) {
  const LargestTable& t = largest_table();
  if (t.file.empty()) return state.SkipWithError("no corpus table found");
  for (auto _ : state) {
    auto db = jet::Database::open(t.file.string());
    jet::TableDef def = db->table_def(*db->find(t.table));
    benchmark::DoNotOptimize(read_rows(*db, def, 50));
  }
  state.SetLabel(t.file.filename().string() + " " + t.table);
}
BENCHMARK(BM_OpenAndFirst50Rows)->Unit(benchmark::kMicrosecond);

void BM_FullScanOfLargestTable(benchmark::State& state) {
  const LargestTable& t = largest_table();
  if (t.file.empty()) return state.SkipWithError("no corpus table found");
  auto db = jet::Database::open(t.file.string());
  jet::TableDef def = db->table_def(*db->find(t.table));
  int64_t rows = 0;
  for (auto _ : state) rows += read_rows(*db, def, INT64_MAX);
  // items/s is rows read per second, every value decoded.
  state.SetItemsProcessed(rows);
  state.SetLabel(t.file.filename().string() + " " + t.table);
}
BENCHMARK(BM_FullScanOfLargestTable)->Unit(benchmark::kMillisecond);

// Counts what the dump writes without keeping it.
class CountingBuffer : public std::streambuf {
 public:
  int64_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
};

void run_dump(benchmark::State& state, const fs::path& file) {
  if (file.empty()) return state.SkipWithError("no corpus file found");
  CountingBuffer counter;
  std::ostream out(&counter);
  for (auto _ : state) jettool::dump(file.string(), out);
  // The rate is of the dump's own output; the file's size is shown beside it,
  // since dividing it by the time would count pages the dump never needs.
  state.SetBytesProcessed(counter.bytes);
  state.counters["dump_bytes"] = static_cast<double>(counter.bytes / std::max<int64_t>(1, state.iterations()));
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
  state.SetLabel(file.filename().string());
}

void BM_DumpOfLargestFile(benchmark::State& state) { run_dump(state, find_largest_file()); }
BENCHMARK(BM_DumpOfLargestFile)->Unit(benchmark::kMillisecond);

void BM_DumpOfFileWithLargestTable(benchmark::State& state) { run_dump(state, largest_table().file); }
BENCHMARK(BM_DumpOfFileWithLargestTable)->Unit(benchmark::kMillisecond);

// What `jettool rows` does for the largest table: every value as text.
void BM_RowsTextOfLargestTable(benchmark::State& state) {
  const LargestTable& t = largest_table();
  if (t.file.empty()) return state.SkipWithError("no corpus table found");
  CountingBuffer counter;
  std::ostream out(&counter);
  for (auto _ : state) jettool::list_rows(t.file.string(), t.table, {}, out);
  state.SetBytesProcessed(counter.bytes);
  state.SetLabel(t.file.filename().string() + " " + t.table);
}
BENCHMARK(BM_RowsTextOfLargestTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
