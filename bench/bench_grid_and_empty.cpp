// What the window waits for: the data control's first screen of a table and a
// jump to its last row, and the one write, emptying a table, on a copy. The
// table is the corpus's largest (jk-wide.mdb, "Geniş Tablo", 200 columns), or
// the one named by MDB_BENCH_FILE and MDB_BENCH_TABLE (say, a generated table
// of a million rows; the grid's goals are a first screen under 50 ms and the
// last row under 200 ms there, with under a byte a row held by the keyset).
// The BM_Grid* cases drive the window's own grid (model and view, drawn
// offscreen at the window's size for it) rather than the record set alone.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "engine/data_control.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "main_window/grid_model.h"
#include "main_window/grid_view.h"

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

// The grid as the window holds it: a data control, its model and the view,
// shown at the size the window gives it (309 x 189 pixels).
struct Grid {
  engine::DataControl data;
  GridView view;
  GridModel* model;
  Grid() : model(new GridModel(data, &view)) {
    view.setModel(model);
    view.resize(309, 189);
    view.show();
    QApplication::processEvents();
  }
  // A click on the table in the list: the reload, then the first screen drawn.
  void show_table(const std::string& file, const char* table) {
    data.DatabaseName = file;
    data.RecordSource = table;
    data.Refresh();
    view.repaint();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(&view, &press);
    view.repaint();
  }
};

void BM_GridFirstScreen(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  Grid grid;
  for (auto _ : state) grid.show_table(kFile.string(), kTable);
  state.counters["rows"] = static_cast<double>(grid.model->table_rows());
}
BENCHMARK(BM_GridFirstScreen)->Unit(benchmark::kMillisecond);

// Ctrl+End from the first row of a table just shown: the current row moves to
// the last, which is drawn. The rows the reload left uncounted are counted
// first, so this includes them. (Another table is shown in between: a reload
// of the same one would come back to the last row, counting them there.)
void BM_GridCtrlEnd(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  const fs::path other = MDB_CORPUS_DIR "/jk-wide.mdb";
  Grid grid;
  int landed = -1;
  for (auto _ : state) {
    state.PauseTiming();
    grid.show_table(other.string(), "Geniş Tablo");
    grid.show_table(kFile.string(), kTable);
    grid.view.setCurrentIndex(grid.model->index(0, 0));
    state.ResumeTiming();
    grid.key(Qt::Key_End, Qt::ControlModifier);
    landed = static_cast<int>(grid.view.current_table_row());
  }
  state.counters["rows"] = static_cast<double>(grid.model->table_rows());
  state.counters["landed_on"] = landed;
}
BENCHMARK(BM_GridCtrlEnd)->Unit(benchmark::kMillisecond);

// The thumb dragged to the middle of the scroll bar, and that screen drawn.
void BM_GridThumbToMiddle(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  Grid grid;
  for (auto _ : state) {
    state.PauseTiming();
    grid.show_table(kFile.string(), kTable);
    state.ResumeTiming();
    grid.view.verticalScrollBar()->setValue(grid.view.verticalScrollBar()->maximum() / 2);
    grid.view.repaint();
  }
}
BENCHMARK(BM_GridThumbToMiddle)->Unit(benchmark::kMillisecond);

// Heap in use: the arena's blocks and the large blocks malloc maps on their
// own (a header's row table of megabytes is one of those, or not, depending
// on malloc's moving threshold).
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Heap held while the table is shown (data control, model, view with its
// headers, keyset), per row of the table, from the allocator's own count;
// then what is still held once the corpus's wide table (a few rows) is shown
// instead. Qt's row header keeps 8 bytes for every row of the model whatever
// its resize mode, so the model holds a window of a long table's rows.
void BM_GridBytesPerRow(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("corpus absent");
  const fs::path small = MDB_CORPUS_DIR "/jk-wide.mdb";
  for (auto _ : state) {
    const size_t before = heap_in_use();
    auto grid = std::make_unique<Grid>();
    const size_t empty = heap_in_use();
    grid->show_table(kFile.string(), kTable);
    grid->key(Qt::Key_End, Qt::ControlModifier);
    const size_t shown = heap_in_use();
    const double rows = static_cast<double>(std::max<size_t>(grid->model->table_rows(), 1));
    const size_t keyset = grid->data.Recordset()->located_bytes();
    grid->show_table(small.string(), "Geniş Tablo");
    const size_t after = heap_in_use();
    state.counters["rows"] = rows;
    state.counters["bytes_per_row"] = (static_cast<double>(shown) - static_cast<double>(empty)) / rows;
    state.counters["keyset_bytes_per_row"] = static_cast<double>(keyset) / rows;
    state.counters["kept_after_switch_per_row"] = (static_cast<double>(after) - static_cast<double>(empty)) / rows;
    grid.reset();
    benchmark::DoNotOptimize(before);
  }
}
BENCHMARK(BM_GridBytesPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
