// What the window waits for: the data control's first screen of a table and a
// jump to its last row, and the one write, emptying a table, on a copy. The
// table is the corpus's largest (jk-wide.mdb, "Geniş Tablo", 200 columns), or
// the one named by MDB_BENCH_FILE and MDB_BENCH_TABLE (say, a generated table
// of a million rows; the grid's goals are a first screen under 50 ms and the
// last row under 200 ms there, with under a byte a row held by the keyset).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/data_control.h"
#include "jet/database.h"
#include "jet/empty_table.h"

namespace {

namespace fs = std::filesystem;

const char* setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

const fs::path kFile = setting("MDB_BENCH_FILE", MDB_CORPUS_DIR "/jk-wide.mdb");
const char* kTable = setting("MDB_BENCH_TABLE", "Geniş Tablo");
constexpr size_t kScreenRows = 30;

size_t decode_row(engine::Keyset& rows, size_t index) {
  size_t n = 0;
  if (!rows.seek(index)) return 0;
  for (size_t c = 0; c < rows.columns().size(); ++c) n += rows.value(c).bytes.size() + 1;
  return n;
}

// What a click on the table does before the grid draws.
std::unique_ptr<engine::DataControl> refreshed() {
  auto data = std::make_unique<engine::DataControl>();
  data->DatabaseName = kFile.string();
  data->RecordSource = kTable;
  data->Refresh();
  return data;
}

void BM_FirstScreen(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  for (auto _ : state) {
    auto data = refreshed();
    engine::Keyset& rows = *data->Recordset();
    size_t n = 0;
    for (size_t i = 0; i < kScreenRows && i < rows.size(); ++i) n += decode_row(rows, i);
    benchmark::DoNotOptimize(n);
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["located_bytes_per_row"] =
        static_cast<double>(rows.located_bytes()) / static_cast<double>(std::max<size_t>(rows.size(), 1));
  }
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMicrosecond);

// The reload alone (open, count the rows), without drawing.
void BM_Reload(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  for (auto _ : state) {
    auto data = refreshed();
    benchmark::DoNotOptimize(data->Recordset()->size());
    state.counters["data_pages"] = static_cast<double>(data->Recordset()->page_entries());
  }
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMicrosecond);

void BM_ScrollToLastRow(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  for (auto _ : state) {
    auto data = refreshed();
    engine::Keyset& rows = *data->Recordset();
    // The last screen, as Ctrl+End draws it.
    size_t n = 0;
    for (size_t i = rows.size() > kScreenRows ? rows.size() - kScreenRows : 0; i < rows.size(); ++i)
      n += decode_row(rows, i);
    benchmark::DoNotOptimize(n);
    state.counters["rows"] = static_cast<double>(rows.size());
  }
}
BENCHMARK(BM_ScrollToLastRow)->Unit(benchmark::kMicrosecond);

void BM_EmptyLargestTable(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  fs::path copy = fs::temp_directory_path() / "bench-empty.mdb";
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(kFile, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    state.ResumeTiming();
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, kTable);
  }
  state.counters["size_before"] = static_cast<double>(fs::file_size(kFile));
  state.counters["size_after"] = static_cast<double>(fs::file_size(copy));
  fs::remove(copy);
}
BENCHMARK(BM_EmptyLargestTable)->Unit(benchmark::kMillisecond);

}  // namespace
