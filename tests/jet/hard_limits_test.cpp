// Limits of the machine give numbered errors and lose nothing: a file size
// limit (ulimit -f) during an emptying, memory running out (ulimit -v), and a
// file system that refuses locks (ENOLCK, as some network mounts do).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "corpus.h"
#include "error_number.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/env.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "shell_text.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended the process
  std::string err;
};

// Runs jettool under a shell limit ("-f 16": 16 KiB of file size).
Outcome jettool_limited(const ScratchDir& dir, const std::string& limit, const std::vector<std::string>& args) {
  std::string command = "ulimit " + limit + "; exec " + shell_quoted(JETTOOL_PATH);
  for (const std::string& a : args) (command += ' ') += shell_quoted(a);
  std::string shell = "bash -c " + shell_quoted(command) + " >/dev/null 2>" + shell_quoted((dir.path() / "err").string());
  int raw = std::system(shell.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir.path() / "err")};
}

struct SizeLimit {
  const char* name;
  int kib;  // the limit, in ulimit -f's blocks of 1 KiB
  // Whether the database is still as before right after the failure; where
  // its own writes failed, its journal restores it at the next open.
  bool unchanged_at_once;
};

class FileSizeLimit : public ::testing::TestWithParam<SizeLimit> {};

// jk-relations.mdb is 660 KiB. Under 16 KiB the journal cannot take the
// first batch's originals; under 256 KiB the journal is written but pages
// of the database past the limit are not.
TEST_P(FileSizeLimit, EmptyingFailsWithANumberAndLosesNothing) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = writable_copy(dir, "jk-relations.mdb");
  const std::vector<uint8_t> before = read_bytes(copy);
  Outcome run = jettool_limited(dir, "-f " + std::to_string(GetParam().kib), {"empty", copy.string(), "Siparişler"});
  EXPECT_EQ(run.status, 1) << "-1: the size limit's signal ended the process";
  EXPECT_EQ(run.err.rfind("error 3043: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("file size limit"), std::string::npos) << run.err;
  if (GetParam().unchanged_at_once) {
    EXPECT_TRUE(read_bytes(copy) == before) << "the failed emptying changed the file";
    EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));
  }
  auto db = jet::Database::open(copy.string());
  db.reset();
  EXPECT_TRUE(read_bytes(copy) == before) << "the file differs after the next open";
  EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(SizeLimit{"JournalPastTheLimit", 16, true},
                                           SizeLimit{"DatabasePastTheLimit", 256, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Limited to 56 MiB of address space, jettool starts and lists the tables,
// but cannot hold the OLE value of 48 MiB that a dump reads whole, nor start
// the threads (their stacks) that write an emptying of 800 pages in batches
// (the child rows with a NULL key stay, so the child's pages are rewritten
// in place rather than given back). Both are error 3035 saying what was
// being done, and the emptying changes nothing.
TEST(MemoryLimit, RunningOutIsError3035SayingWhatWasBeingDone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  ScratchDir dir;
  const fs::path file = dir.path() / "big value.mdb";
  fixture::Database db;
  fixture::add_relationship_tables(db, 1, 5000);
  fixture::Table table;
  table.name = "Big";
  table.columns = {{"Id", fixture::Type::kLong}, {"Data", fixture::Type::kOle}};
  table.row_count = 1;
  table.row = [](uint64_t, fixture::Row& row) {
    row = {fixture::Value::of(1), fixture::Value::text(std::string(size_t{48} << 20, 'x'))};
  };
  db.tables.push_back(std::move(table));
  fixture::build(db, file);
  const std::vector<uint8_t> before = read_bytes(file);

  const std::string limit = "-v " + std::to_string(56 * 1024);
  Outcome tables = jettool_limited(dir, limit, {"tables", file.string()});
  ASSERT_EQ(tables.status, 0) << "the limit leaves no room to start: " << tables.err;
  Outcome dump = jettool_limited(dir, limit, {"dump", file.string()});
  EXPECT_EQ(dump.status, 1);
  EXPECT_EQ(dump.err, "error 3035: There is not enough memory for dumping " + file.string() + ".\n");
  Outcome empty = jettool_limited(dir, limit, {"empty", file.string(), "Ana"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err,
            "error 3035: There is not enough memory for emptying Ana in " + file.string() + "; nothing was changed.\n");
  EXPECT_TRUE(read_bytes(file) == before) << "the emptying that ran out of memory changed the file";
  EXPECT_FALSE(fs::exists(jet::journal_path(file.string())));
}

// The lock calls of a file on a file system that refuses them.
int refuse_with_enolck(int, int, ::flock*) {
  errno = ENOLCK;
  return -1;
}
int refuse_with_einval(int, int, ::flock*) {
  errno = EINVAL;
  return -1;
}

class NoLockEnv : public jet::Env {
 public:
  explicit NoLockEnv(jet::LockCall call) : call_(call) {}
  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override {
    return jet::open_posix_file(path, mode, call_);
  }
  std::unique_ptr<jet::PageFile> create(const std::string& path) override { return posix().create(path); }
  bool exists(const std::string& path) override { return posix().exists(path); }
  void remove(const std::string& path) override { posix().remove(path); }
  void rename(const std::string& a, const std::string& b) override { posix().rename(a, b); }
  void sync_directory_of(const std::string& path) override { posix().sync_directory_of(path); }

 private:
  jet::LockCall call_;
};

struct LockRefusal {
  const char* name;
  jet::LockCall call;
};

class LocksRefused : public ::testing::TestWithParam<LockRefusal> {};

// Not "in use by another process" (there is none): the emptying refuses with
// 3050, saying the file system does not support locks, and changes nothing;
// reading goes ahead, and the database says it read without a lock.
TEST_P(LocksRefused, EmptyingRefusesWith3050AndReadingSaysItIsUnlocked) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = writable_copy(dir, "jk-relations.mdb");
  const std::vector<uint8_t> before = read_bytes(copy);
  NoLockEnv env(GetParam().call);

  auto reader = jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, env);
  EXPECT_TRUE(reader->reads_unlocked());
  {
    jet::ReadScope scope(*reader);
    jet::TableDef def = reader->table_def(reader->table("Siparişler"));
    jet::RowCursor rows = reader->rows(def);
    EXPECT_TRUE(rows.next());
  }

  auto writer = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
  try {
    jet::empty_table(*writer, "Siparişler");
    ADD_FAILURE() << "emptied a file it could not lock";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3050) << e.description();
    EXPECT_NE(e.description().find("does not support locks"), std::string::npos) << e.description();
    EXPECT_EQ(e.file(), copy.string());
  }
  writer.reset();
  EXPECT_TRUE(read_bytes(copy) == before) << "the refused emptying changed the file";
  EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));

  // Locks that work: no such report.
  auto locked = jet::Database::open(copy.string());
  EXPECT_FALSE(locked->reads_unlocked());
}

INSTANTIATE_TEST_SUITE_P(Cases, LocksRefused,
                         ::testing::Values(LockRefusal{"NoLocksAvailable", refuse_with_enolck},
                                           LockRefusal{"InvalidArgument", refuse_with_einval}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet_test
