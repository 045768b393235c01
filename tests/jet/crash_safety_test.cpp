// Whatever write or sync fails while a table is emptied, and whether the
// program carries on or dies right there, the next open must find the file
// exactly as it was before or exactly as it is after the emptying.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <random>
#include <span>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "corpus.h"
#include "dump.h"
#include "faulty_env.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"

namespace jet_test {
namespace {

struct Target {
  const char* file;
  const char* table;
  size_t batch_pages = jet::Transaction::kBatchPages;
};

void PrintTo(const Target& t, std::ostream* out) { *out << t.file << " " << t.table; }

// A cascade over three tables, an encoded database, a multi-page index and
// Jet 3; some also spilled in batches of two or three pages, so pages are
// journaled, written, changed again and journaled anew; and a cascade in a
// file the fixture builder writes, which needs no corpus (the larger one
// gives back thousands of pages, wiped after the commit); and a file whose
// freed pages end it, so it is cut short after the commit.
const Target kTargets[] = {
    {"jk-relations.mdb", "Bölgeler"},
    {"jk-relations.mdb", "Bölgeler", 3},
    // Batches of eight pages go to the writer in parts of two, and the
    // commit ends the last batch before its parts are all there.
    {"jk-relations.mdb", "Bölgeler", 8},
    {"db-enc.mdb", "Table1"},
    {"db-enc.mdb", "Table1", 2},
    {"compIndexTestV2000.mdb", "Table1", 2},
    {"indexTestV1997.mdb", "Table2"},
    {"built-sample.mdb", "Ana"},
    {"built-bench.mdb", "Ana"},
    {"jk-types.mdb", "Müşteri Listesi"},
    // Page 1's map has no bit for the pages given back: a bitmap page is
    // made of one of them (a reference map without one; an inline map that
    // starts late, turned into a reference map), spilled in small batches too.
    {"testRefGlobalV2000.mdb", "Table1"},
    {"jk-wide.mdb", "Geniş Tablo"},
    {"jk-wide.mdb", "Geniş Tablo", 2},
    // ACE tables with complex columns giving their pages back with their flat
    // tables': built (attachments on long-value pages, a multi-value column)
    // and Access-made.
    {"built-ace.accdb", "Ürün"},
    {"ace/MSAccess2010InsideOutSampleC__Chapter5_DatabaseFiles_DAOExamples_2007.accdb", "Customers"},
};

bool is_built(const char* file) { return std::string(file).starts_with("built-"); }

bool available(const Target& t) { return is_built(t.file) || corpus_present(); }

std::string dump_text(const std::filesystem::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  return out.str();
}

std::filesystem::path fresh_copy(const ScratchDir& dir, const char* file) {
  std::filesystem::path copy = dir.path() / std::filesystem::path(file).filename();
  std::filesystem::remove(copy);
  std::filesystem::remove(copy.string() + "-journal");
  std::filesystem::remove(copy.string() + "-journal.tmp");
  std::filesystem::remove(copy.string() + "-wipe");
  if (std::string(file) == "built-sample.mdb") {
    fixture::build(fixture::sample_database(11, 20), copy);
    return copy;
  }
  if (std::string(file) == "built-bench.mdb") {
    fixture::build(fixture::bench_database(11, 4000), copy);
    return copy;
  }
  if (std::string(file) == "built-ace.accdb") {
    fixture::build(fixture::ace_sample_database(11, 30), copy);
    return copy;
  }
  writable_copy(corpus_dir() / file, copy);
  return copy;
}

struct States {
  std::string before, after;                    // as dumped
  std::vector<uint8_t> before_bytes, after_bytes;  // the file itself
};

States states_of(const ScratchDir& dir, const Target& t) {
  std::filesystem::path copy = fresh_copy(dir, t.file);
  States s{dump_text(copy), "", read_bytes(copy), {}};
  auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
  jet::empty_table(*db, t.table, t.batch_pages);
  db.reset();
  s.after = dump_text(copy);
  s.after_bytes = read_bytes(copy);
  EXPECT_NE(s.before, s.after);
  if (t.batch_pages != jet::Transaction::kBatchPages) {
    // Spilling in small batches ends in the same file as one batch.
    copy = fresh_copy(dir, t.file);
    auto whole = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*whole, t.table);
    whole.reset();
    EXPECT_EQ(read_bytes(copy), s.after_bytes) << "small batches wrote another file";
  }
  return s;
}

struct Fault {
  const char* name;
  FaultyEnv::Mode mode;
  FaultyEnv::Loss loss;
  bool power_loss;  // unsynced data is thrown away after the failure
  bool tear;        // the write that fails is left half done
  // How much of a torn write stays (by default half of it, in whole sectors).
  std::function<size_t(size_t)> keep = {};
  bool attributes = true;  // false: a file system without extended attributes
};

// The program carries on after a failed write; the program dies and the
// system keeps nothing unsynced; the program dies and the system had already
// flushed the database's own pages but nothing else, the last one torn.
const Fault kFaults[] = {
    {"carry on", FaultyEnv::Mode::kFailOnce, FaultyEnv::Loss::kLoseAll, false, false},
    {"power loss", FaultyEnv::Mode::kCrash, FaultyEnv::Loss::kLoseAll, true, false},
    {"power loss keeping database pages", FaultyEnv::Mode::kCrash, FaultyEnv::Loss::kKeepDatabaseWrites, true, true},
    // A device may tear a write at any byte, here inside a page and a sector.
    {"power loss tearing a page at an odd byte", FaultyEnv::Mode::kCrash, FaultyEnv::Loss::kKeepDatabaseWrites, true,
     true, [](size_t size) { return size / 2 + 777; }},
    // The file system committed the mark with its metadata before the
    // device wrote all of the pages: the mark must not say "written" before
    // the pages were synced.
    {"power loss keeping the mark and every other page", FaultyEnv::Mode::kCrash,
     FaultyEnv::Loss::kKeepAttributesAndEveryOtherWrite, true, true},
    // Without attributes no mark is set; the journal's real-path name protects.
    {"power loss without extended attributes", FaultyEnv::Mode::kCrash, FaultyEnv::Loss::kKeepDatabaseWrites, true,
     true, {}, false},
};

class CrashSafety : public ::testing::TestWithParam<Target> {};

// Every write and sync point is a crash point; so is the moment after the
// emptying returned, when what it reported done must survive a power loss.
TEST_P(CrashSafety, EveryFailedWriteOrSyncLeavesBeforeOrAfter) {
  if (!available(GetParam())) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  States states = states_of(dir, GetParam());
  for (const Fault& fault : kFaults) {
    for (int k = 1;; ++k) {
      std::filesystem::path copy = fresh_copy(dir, GetParam().file);
      FaultyEnv env(k, fault.mode);
      env.set_tearing(fault.tear, fault.keep);
      env.set_attributes_supported(fault.attributes);
      bool done = false;
      std::string error;
      const std::string* said = nullptr;  // the state the error says the next open leaves
      try {
        auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
        jet::empty_table(*db, GetParam().table, GetParam().batch_pages);
        done = true;
      } catch (const jet::Error& e) {
        error = e.description();
      }
      if (fault.power_loss) {
        env.lose_unsynced(fault.loss);
        // The next open restores the file; what it restored must survive a
        // power loss right after it too.
        FaultyEnv recovery(0, FaultyEnv::Mode::kFailOnce);
        recovery.set_attributes_supported(fault.attributes);
        try {
          jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, recovery);
        } catch (const jet::Error&) {
        }
        recovery.lose_unsynced(FaultyEnv::Loss::kLoseAll);
      } else if (!done) {
        // A program that carries on has the file back as it was at once,
        // unless only the journal's removal failed: then the error says
        // what the next open does, and the next open must do it.
        if (std::filesystem::exists(copy.string() + "-journal")) {
          bool undo = error.find("will undo") != std::string::npos;
          bool stays = error.find("the change stays") != std::string::npos;
          EXPECT_TRUE(undo != stays) << "step " << k << ": " << error;
          if (undo != stays) said = undo ? &states.before : &states.after;
        } else if (std::filesystem::exists(copy.string() + "-wipe")) {
          // Committed, but the freed pages are not all wiped yet.
          EXPECT_NE(error.find("next open"), std::string::npos) << "step " << k << ": " << error;
        } else {
          auto raw = read_bytes(copy);
          EXPECT_TRUE(raw == states.before_bytes || raw == states.after_bytes)
              << "step " << k << " left the file changed after: " << error;
        }
      }
      std::string now;
      try {
        now = dump_text(copy);  // plays back any journal left behind
      } catch (const jet::Error& e) {
        ADD_FAILURE() << fault.name << " at step " << k << ": the next open fails: " << e.description();
        if (!env.failed()) break;
        continue;
      }
      if (done) {
        EXPECT_EQ(now, states.after) << fault.name << " after a finished emptying (" << k - 1 << " steps)";
      } else {
        EXPECT_TRUE(now == states.before || now == states.after) << fault.name << " at step " << k;
        if (said) {
          EXPECT_EQ(now, *said) << fault.name << " at step " << k << ": " << error;
        }
      }
      // Once the emptying stands, every page it gave back is wiped (or cut
      // off) as a finished emptying leaves it: the file is the same to the byte.
      if (now == states.after) {
        EXPECT_TRUE(read_bytes(copy) == states.after_bytes) << fault.name << " at step " << k << ": not wiped";
      }
      // A write undone is undone to the byte: rows that read as before can
      // hide pages that page 1's map gives away.
      if (now == states.before) {
        EXPECT_TRUE(read_bytes(copy) == states.before_bytes) << fault.name << " at step " << k << ": not undone";
      }
      EXPECT_FALSE(std::filesystem::exists(copy.string() + "-journal")) << fault.name << " at step " << k;
      EXPECT_FALSE(std::filesystem::exists(copy.string() + "-wipe")) << fault.name << " at step " << k;
      if (!env.failed()) break;  // k is past the last step: every step was tried
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CrashSafety, ::testing::ValuesIn(kTargets),
                         names_of(std::span(kTargets), [](const Target& t) { return corpus_table_name(t.file, t.table); }));

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// Runs `jettool empty` on a copy and kills it at random moments of its run.
// Without the corpus, a built file whose cascade reaches 12,000 child rows.
TEST(CrashSafetyKill, KilledJettoolLeavesBeforeOrAfter) {
  const Target wide = corpus_present() ? Target{"jk-wide.mdb", "Geniş Tablo"} : kTargets[7];
  ScratchDir dir;
  States states = states_of(dir, wide);
  auto start_child = [&](const std::filesystem::path& copy) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(JETTOOL_PATH, "jettool", "empty", copy.c_str(), wide.table, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  // One full run sets the range the kills are spread over.
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(start_child(fresh_copy(dir, wide.file)), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "jettool empty failed";
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();

  std::mt19937 random(20261218);
  int killed = 0;
  for (int round = 0; round < 60; ++round) {
    std::filesystem::path copy = fresh_copy(dir, wide.file);
    pid_t pid = start_child(copy);
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, full + full / 5)(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status);
    std::string now = dump_text(copy);
    ASSERT_TRUE(now == states.before || now == states.after) << "round " << round;
    EXPECT_FALSE(std::filesystem::exists(copy.string() + "-journal"));
  }
  EXPECT_GT(killed, 0) << "no run was interrupted";
}

}  // namespace
}  // namespace jet_test
