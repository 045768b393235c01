// A file read all the time can still be emptied: the writer's pending lock
// keeps new readers out while it waits for the current ones, and those
// readers wait for the commit instead of failing. Real processes: reader
// loops of `jettool dump` and `jettool empty`, bounded in count and time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "corpus.h"
#include "fixture_builder.h"
#include "jet/database.h"
#include "shell_text.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kTables = 10;
constexpr int kReaders = 6;

size_t lines_in(const fs::path& path) {
  std::string text = slurp(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Ten tables of a few thousand rows each: a dump of the whole file takes long
// enough that, among six loops of them, some reader nearly always holds the
// shared lock.
fixture::Database ten_tables() {
  fixture::Database db;
  for (int t = 0; t < kTables; ++t) {
    fixture::Table table;
    table.name = "T" + std::to_string(t);
    table.columns = {{"Id", fixture::Type::kLong}, {"Name", fixture::Type::kText, 40}};
    table.indexes = {{"PrimaryKey", {"Id"}, true}};
    table.row_count = 15000;
    table.row = [](uint64_t n, fixture::Row& row) {
      row = {fixture::Value::of(static_cast<int64_t>(n)), fixture::Value::text("row number " + std::to_string(n))};
    };
    db.tables.push_back(std::move(table));
  }
  return db;
}

// Six shell loops of `jettool dump`, each at most 400 rounds and stopped by a
// file; each round adds a line to `ran`, each failure its exit status to
// `failed`. The loops end (and are waited for) with the object.
class ReaderLoops {
 public:
  ReaderLoops(const fs::path& dir, const fs::path& file) : dir_(dir) {
    std::string loop = "for i in $(seq 400); do [ -e " + quoted(stop().string()) + " ] && break; " +
                       quoted(JETTOOL_PATH) + " dump " + quoted(file.string()) + " >/dev/null 2>>" +
                       quoted((dir / "errors").string()) + " || echo $? >>" + quoted(failed().string()) +
                       "; echo >>" + quoted(ran().string()) + "; done";
    std::string script;
    for (int r = 0; r < kReaders; ++r) script += "(" + loop + ") & ";
    script += "wait";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~ReaderLoops() {
    std::ofstream{stop()};
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }
  // Waits (a few seconds at most) until every loop has had time to start.
  bool busy() const {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines_in(ran()) < kReaders) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  fs::path ran() const { return dir_ / "ran"; }
  fs::path failed() const { return dir_ / "failed"; }
  fs::path errors() const { return dir_ / "errors"; }

 private:
  fs::path stop() const { return dir_ / "stop"; }
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST(BusyReaders, TenEmptyingsAmongSixReaderLoopsAllSucceed) {
  ScratchDir dir;
  const fs::path file = dir.path() / "busy.mdb";
  fixture::build(ten_tables(), file);
  {
    ReaderLoops readers(dir.path(), file);
    ASSERT_TRUE(readers.started());
    ASSERT_TRUE(readers.busy());
    for (int t = 0; t < kTables; ++t) {
      const fs::path err = dir.path() / "empty.err";
      std::string command = quoted(JETTOOL_PATH) + " empty " + quoted(file.string()) + " T" + std::to_string(t) +
                            " 2>" + quoted(err.string());
      int raw = std::system(command.c_str());
      // The first failure ends the test: on a writer that readers starve,
      // each one would take the whole of its wait.
      ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "emptying T" << t << ": " << slurp(err);
    }
    EXPECT_GT(lines_in(readers.ran()), size_t{kReaders});
    EXPECT_EQ(slurp(readers.failed()), "") << slurp(readers.errors());
  }
  auto db = jet::Database::open(file.string());
  jet::ReadScope scope(*db);
  for (int t = 0; t < kTables; ++t) {
    jet::TableDef def = db->table_def(db->table("T" + std::to_string(t)));
    jet::RowCursor rows = db->rows(def);
    EXPECT_FALSE(rows.next()) << "T" << t << " still has rows";
  }
}

}  // namespace
}  // namespace jet_test
