// A reader whose file was opened before another process crashed in the middle
// of a write: its next read operation (a read scope, the data control's
// drawing pass) plays the journal back before reading, or refuses with a
// numbered error naming the journal; it never reads the half-written file.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "corpus.h"
#include "engine/data_control.h"
#include "faulty_env.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "row_count.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "jk-relations.mdb";
constexpr const char* kTable = "Siparişler";

fs::path copy_of(const ScratchDir& dir) {
  fs::path copy = dir.path() / kFile;
  writable_copy(corpus_dir() / kFile, copy);
  return copy;
}

// Empties the table and, after one write to the database file, fails every
// operation of the writer from then on, as a process killed there leaves
// things: the journal beside a file that is half written.
void crash_while_emptying(const fs::path& file) {
  const std::vector<uint8_t> before = read_bytes(file);
  FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
  int writes = 0;
  bool crashed = false;
  env.set_hook([&](const std::string& op, const std::string& path) {
    if (op == "lock" || op == "lock shared") return;
    if (op == "write" && path == file.string() && ++writes > 1) crashed = true;
    if (crashed) throw jet::Error(jet::err::kIo, "the process was killed");
  });
  try {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite, env);
    jet::empty_table(*db, kTable);
  } catch (const jet::Error&) {
  }
  ASSERT_TRUE(crashed);
  ASSERT_TRUE(fs::exists(jet::journal_path(file.string())));
  ASSERT_FALSE(read_bytes(file) == before) << "the crash left nothing half written to read";
}


TEST(PendingWrite, ReadScopeOfAnOpenDatabasePlaysItBackFirst) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = copy_of(dir);
  const std::vector<uint8_t> original = read_bytes(copy);
  auto reader = jet::Database::open(copy.string());
  const uint64_t rows = count_rows(*reader, kTable);
  ASSERT_GT(rows, 0u);

  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy));
  {
    jet::ReadScope scope(*reader);
    EXPECT_EQ(count_rows(*reader, kTable), rows);
  }
  EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));
  EXPECT_TRUE(read_bytes(copy) == original) << "the file is not as it was before the write";
}

// Where the journal cannot be played back (the file cannot be opened for
// writing), the read scope refuses with the playback's error, naming the
// journal, and both files stay as they are.
TEST(PendingWrite, ReadScopeThatCannotPlayItBackRefusesNamingTheJournal) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = copy_of(dir);
  NoWritingEnv env;
  auto reader = jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, env);
  ASSERT_GT(count_rows(*reader, kTable), 0u);

  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy));
  const std::vector<uint8_t> crashed = read_bytes(copy);
  const std::string journal = jet::journal_path(copy.string());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      jet::ReadScope scope(*reader);
      ADD_FAILURE() << "read a half-written file: " << count_rows(*reader, kTable) << " rows";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3051) << e.description();
      EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
    }
  }
  EXPECT_TRUE(read_bytes(copy) == crashed) << "the refusal changed the file";
  EXPECT_TRUE(fs::exists(journal));
}

// A file system that refuses locks (ENOLCK).
int refuse_locks(int, int, ::flock*) {
  errno = ENOLCK;
  return -1;
}

class NoLockEnv : public FaultyEnv {
 public:
  NoLockEnv() : FaultyEnv(0, Mode::kFailOnce) {}
  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override {
    return jet::open_posix_file(path, mode, refuse_locks);
  }
};

// Without locks nothing tells a crashed write's journal from a live writer's
// on another machine: the read refuses with 3050 naming the journal, and
// neither file changes.
TEST(PendingWrite, ReadWithoutLocksRefusesToPlayItBackNamingTheJournal) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = copy_of(dir);
  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy));
  const std::vector<uint8_t> crashed = read_bytes(copy);
  const std::string journal = jet::journal_path(copy.string());
  NoLockEnv env;
  try {
    jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, env);
    ADD_FAILURE() << "read a half-written file";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3050) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
  }
  EXPECT_TRUE(read_bytes(copy) == crashed) << "the refusal changed the file";
  EXPECT_TRUE(fs::exists(journal));
}

// The window's grid: its record set, counted before the crash, starts its
// next drawing pass on the restored file, and the rows it shows are the
// committed ones.
TEST(PendingWrite, DataControlsNextDrawingPassPlaysItBackFirst) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = copy_of(dir);
  const std::vector<uint8_t> original = read_bytes(copy);
  engine::DataControl control;
  control.DatabaseName = copy.string();
  control.RecordSource = kTable;
  control.Refresh();
  engine::Keyset& rows = *control.Recordset();
  ASSERT_GT(rows.size(), 0u);

  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy));
  rows.reread();
  size_t live = 0;
  for (size_t i = 0; i < rows.size(); ++i) live += rows.seek(i);
  rows.end_pass();
  EXPECT_EQ(live, rows.size()) << "rows of the half-emptied table shown as deleted";
  EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));
  EXPECT_TRUE(read_bytes(copy) == original) << "the file is not as it was before the write";
}

}  // namespace
}  // namespace jet_test
