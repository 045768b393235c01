// One journal per file, whatever name it is opened by: an emptying through a
// symlink or a hard link that dies is recovered through any other name; the
// file's pending-write mark says which journal to play back, and an old
// journal put back after a later commit, or a mark whose journal is missing,
// is refused by name instead of read as a whole file.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "corpus.h"
#include "crash_points.h"
#include "dump.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/journal.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "jk-relations.mdb";
constexpr const char* kTable = "Bölgeler";
constexpr const char* kOtherTable = "Siparişler";
constexpr const char* kMark = "user.mdbbosalt.journal";

// The dump without the line naming the file, so two names of one file compare.
std::string dump_text(const fs::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  std::string text = out.str();
  size_t at = text.find("\"file\":");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

fs::path copy_of(const ScratchDir& dir, const std::string& as) {
  fs::path copy = dir.path() / as;
  fs::create_directories(copy.parent_path());
  writable_copy(corpus_dir() / kFile, copy);
  return copy;
}

bool has_mark(const fs::path& file) {
  std::string value;
  return jet::Env::posix().get_attribute(file.string(), kMark, value) == jet::Env::Attribute::kFound;
}

// Dies after the second page written to the database through `name`.
void die_through(const fs::path& name, const fs::path& real) {
  std::vector<Step> steps = steps_of_emptying(real, kTable);
  int first = nth_step(steps, "write", real.filename().string());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(die_while_emptying(name, kTable, first + 2));
}

struct Alias {
  const char* name;
  // Makes `other` a second name of `real`.
  void (*make)(const fs::path& real, const fs::path& other);
};

const Alias kAliases[] = {
    {"Symlink", [](const fs::path& real, const fs::path& other) { fs::create_symlink("../" + real.filename().string(), other); }},
    {"HardLink", [](const fs::path& real, const fs::path& other) { fs::create_hard_link(real, other); }},
};

class OtherName : public ::testing::TestWithParam<Alias> {};

// Emptied through one name and killed; opened through the other: the file is
// as before (never half written), a later commit through the real name
// holds, and the first name then shows that commit too (no old journal
// played over it).
TEST_P(OtherName, CrashThroughOneNameIsRecoveredThroughTheOther) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path real = copy_of(dir, "real.mdb");
  fs::create_directory(dir.path() / "other");
  fs::path other = dir.path() / "other" / "alias.mdb";
  GetParam().make(real, other);
  std::string before = dump_text(real);
  ASSERT_NO_FATAL_FAILURE(die_through(other, real));
  ASSERT_TRUE(has_mark(real)) << "the write did not mark the file";

  EXPECT_EQ(dump_text(real), before) << "opened half written through the real name";
  EXPECT_FALSE(has_mark(real));
  EXPECT_FALSE(fs::exists(jet::journal_path(real.string())));
  EXPECT_FALSE(fs::exists(jet::journal_path(other.string())));

  auto db = jet::Database::open(real.string(), jet::OpenMode::kReadWrite);
  jet::empty_table(*db, kOtherTable);
  db.reset();
  std::string after = dump_text(real);
  EXPECT_NE(after, before);
  EXPECT_EQ(dump_text(other), after) << "an open through the other name undid the later commit";
  EXPECT_EQ(dump_text(real), after);
}

// The same the other way round: emptied through the real name, recovered
// through the alias.
TEST_P(OtherName, CrashThroughTheRealNameIsRecoveredThroughTheAlias) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path real = copy_of(dir, "real.mdb");
  fs::create_directory(dir.path() / "other");
  fs::path other = dir.path() / "other" / "alias.mdb";
  GetParam().make(real, other);
  std::string before = dump_text(real);
  ASSERT_NO_FATAL_FAILURE(die_through(real, real));
  EXPECT_EQ(dump_text(other), before);
  EXPECT_FALSE(fs::exists(jet::journal_path(real.string())));
}

INSTANTIATE_TEST_SUITE_P(Names, OtherName, ::testing::ValuesIn(kAliases),
                         [](const auto& info) { return std::string(info.param.name); });

// jettool killed at random moments while it empties the file through a
// symlink; the real name reads as before or after every time.
TEST(JournalNames, KilledJettoolThroughASymlinkLeavesBeforeOrAfter) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path real = dir.path() / "wide.mdb";
  fs::path link = dir.path() / "link.mdb";
  fs::create_symlink("wide.mdb", link);
  auto fresh = [&] {
    fs::remove(jet::journal_path(real.string()));
    writable_copy(corpus_dir() / "jk-wide.mdb", real);
    jet::Env::posix().remove_attribute(real.string(), kMark);
  };
  auto run = [&] {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(JETTOOL_PATH, "jettool", "empty", link.c_str(), "Geniş Tablo", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  fresh();
  std::string before = dump_text(real);
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(run(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  std::string after = dump_text(real);
  std::mt19937 random(20261219);
  for (int round = 0; round < 20; ++round) {
    fresh();
    pid_t pid = run();
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, full)(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    std::string now = dump_text(real);
    ASSERT_TRUE(now == before || now == after) << "round " << round;
    EXPECT_FALSE(fs::exists(jet::journal_path(real.string()))) << "round " << round;
    EXPECT_FALSE(has_mark(real)) << "round " << round;
  }
}

// A journal kept aside from a crash and put back after the file was
// recovered and emptied again: the later emptying recreates exactly the
// pages the journal expects, but the file's mark does not name it.
TEST(JournalNames, OldJournalPutBackAfterALaterCommitIsRefusedByName) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = copy_of(dir, "file.mdb");
  std::string journal = jet::journal_path(file.string());
  ASSERT_NO_FATAL_FAILURE(die_through(file, file));
  std::vector<uint8_t> old = read_bytes(journal);
  dump_text(file);  // recovers
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, kTable);
  }
  std::string after = dump_text(file);
  auto bytes = read_bytes(file);
  write_bytes(journal, old);
  try {
    dump_text(file);
    ADD_FAILURE() << "an old journal was played back over a later commit";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
    EXPECT_EQ(e.other(), journal);
  }
  EXPECT_EQ(read_bytes(file), bytes);
  EXPECT_EQ(read_bytes(journal), old);
}

// The old journal put in place of the journal of another write that is
// pending: its salt is not the mark's.
TEST(JournalNames, JournalOfAnotherWriteIsRefusedByName) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = copy_of(dir, "file.mdb");
  std::string journal = jet::journal_path(file.string());
  ASSERT_NO_FATAL_FAILURE(die_through(file, file));
  std::vector<uint8_t> old = read_bytes(journal);
  dump_text(file);
  ASSERT_NO_FATAL_FAILURE(die_through(file, file));
  auto bytes = read_bytes(file);
  write_bytes(journal, old);
  try {
    dump_text(file);
    ADD_FAILURE() << "the journal of another write was played back";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_NE(e.description().find("another write"), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(file), bytes);
  EXPECT_EQ(read_bytes(journal), old);
}

// The mark is there but its journal is not (lost, or the file copied with its
// attributes and without the journal): refused, naming the journal the mark
// expects; the original's journal is left to the original.
TEST(JournalNames, MarkWithoutItsJournalIsRefusedByName) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = copy_of(dir, "file.mdb");
  std::string journal = jet::journal_path(file.string());
  ASSERT_NO_FATAL_FAILURE(die_through(file, file));
  auto refused = [&](const fs::path& name) {
    auto bytes = read_bytes(name);
    try {
      dump_text(name);
      ADD_FAILURE() << name << " was read half written";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3049) << e.description();
      EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
      EXPECT_EQ(e.other(), journal);
    }
    EXPECT_EQ(read_bytes(name), bytes);
  };
  // A copy with the mark, in another folder, without the journal.
  fs::create_directory(dir.path() / "copy");
  fs::path copy = dir.path() / "copy" / "file.mdb";
  fs::copy_file(file, copy);
  std::string mark;
  ASSERT_EQ(jet::Env::posix().get_attribute(file.string(), kMark, mark), jet::Env::Attribute::kFound);
  ASSERT_TRUE(jet::Env::posix().set_attribute(copy.string(), kMark, mark));
  refused(copy);
  EXPECT_TRUE(fs::exists(journal)) << "the original's journal was taken by its copy";
  // The journal itself lost.
  auto kept = read_bytes(journal);
  fs::remove(journal);
  refused(file);
  // Put back, it restores the file.
  std::string before = dump_text(corpus_dir() / kFile);
  write_bytes(journal, kept);
  EXPECT_EQ(dump_text(file), before);
}


// A write that died after marking the file complete and removing its journal
// left a whole file: it opens, and the mark goes once the file can be written.
TEST(JournalNames, FileMarkedCompleteOpensAndLosesItsMark) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = copy_of(dir, "file.mdb");
  std::vector<Step> steps = steps_of_emptying(file, kTable);
  ASSERT_TRUE(die_while_emptying(file, kTable, nth_step(steps, "remove attribute", "file.mdb")));
  ASSERT_TRUE(has_mark(file));
  ASSERT_FALSE(fs::exists(jet::journal_path(file.string())));
  auto bytes = read_bytes(file);
  NoWritingEnv read_only;
  EXPECT_NO_THROW(jet::Database::open(file.string(), jet::OpenMode::kReadOnly, read_only));
  EXPECT_EQ(read_bytes(file), bytes);
  std::string after = dump_text(file);
  EXPECT_FALSE(has_mark(file));
  // The open that could write also finished wiping the pages the emptying
  // gave back: the file is the one a finished emptying leaves.
  auto fresh = copy_of(dir, "fresh.mdb");
  auto db = jet::Database::open(fresh.string(), jet::OpenMode::kReadWrite);
  jet::empty_table(*db, kTable);
  db.reset();
  EXPECT_EQ(dump_text(fresh), after);
  EXPECT_EQ(read_bytes(file), read_bytes(fresh));
}

// A full disk after the journal got its name: the error names the journal,
// not its temporary name.
TEST(JournalNames, DiskFullNamesTheJournalByItsName) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = copy_of(dir, "file.mdb");
  std::string journal = jet::journal_path(file.string());
  std::vector<Step> steps = steps_of_emptying(file, kTable, 2);
  int renamed = nth_step(steps, "rename", "-journal.tmp"), second_batch = 0;
  for (int n = 0; nth_step(steps, "write", "-journal.tmp", n) && second_batch <= renamed; ++n)
    second_batch = nth_step(steps, "write", "-journal.tmp", n);
  ASSERT_GT(second_batch, renamed);
  FaultyEnv env(second_batch, FaultyEnv::Mode::kFailOnce);
  env.set_disk_full(true);
  try {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite, env);
    jet::empty_table(*db, kTable, 2);
    ADD_FAILURE() << "the full disk went unnoticed";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3026) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find(".tmp"), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(file), read_bytes(corpus_dir() / kFile));
}

}  // namespace
}  // namespace jet_test
