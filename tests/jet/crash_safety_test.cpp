// Whatever write or sync fails while a table is emptied, and whether the
// program carries on or dies right there, the next open must find the file
// exactly as it was before or exactly as it is after the emptying.
#include <gtest/gtest.h>

#include <chrono>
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
};

void PrintTo(const Target& t, std::ostream* out) { *out << t.file << " " << t.table; }

// A cascade over three tables, an encoded database, a multi-page index and Jet 3;
// and a cascade in a file the fixture builder writes, which needs no corpus.
const Target kTargets[] = {
    {"jk-relations.mdb", "Bölgeler"},
    {"db-enc.mdb", "Table1"},
    {"compIndexTestV2000.mdb", "Table1"},
    {"indexTestV1997.mdb", "Table2"},
    {"built-sample.mdb", "Ana"},
    {"built-bench.mdb", "Ana"},
};

bool is_built(const char* file) { return std::string(file).starts_with("built-"); }

bool available(const Target& t) { return is_built(t.file) || corpus_present(); }

std::string dump_text(const std::filesystem::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  return out.str();
}

std::filesystem::path fresh_copy(const ScratchDir& dir, const char* file) {
  std::filesystem::path copy = dir.path() / file;
  std::filesystem::remove(copy);
  std::filesystem::remove(copy.string() + "-journal");
  if (std::string(file) == "built-sample.mdb") {
    fixture::build(fixture::sample_database(11, 20), copy);
    return copy;
  }
  if (std::string(file) == "built-bench.mdb") {
    fixture::build(fixture::bench_database(11, 4000), copy);
    return copy;
  }
  std::filesystem::copy_file(corpus_dir() / file, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return copy;
}

struct States {
  std::string before, after;
};

States states_of(const ScratchDir& dir, const Target& t) {
  std::filesystem::path copy = fresh_copy(dir, t.file);
  States s{dump_text(copy), ""};
  auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
  jet::empty_table(*db, t.table);
  db.reset();
  s.after = dump_text(copy);
  EXPECT_NE(s.before, s.after);
  return s;
}

class CrashSafety : public ::testing::TestWithParam<Target> {};

TEST_P(CrashSafety, EveryFailedWriteOrSyncLeavesBeforeOrAfter) {
  if (!available(GetParam())) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  States states = states_of(dir, GetParam());
  for (auto mode : {FaultyEnv::Mode::kFailOnce, FaultyEnv::Mode::kCrash}) {
    for (int k = 1;; ++k) {
      std::filesystem::path copy = fresh_copy(dir, GetParam().file);
      FaultyEnv env(k, mode);
      try {
        auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
        jet::empty_table(*db, GetParam().table);
      } catch (const jet::Error&) {
      }
      if (!env.failed()) break;  // k is past the last write: every step was tried
      std::string now = dump_text(copy);  // plays back any journal left behind
      EXPECT_TRUE(now == states.before || now == states.after)
          << "failing step " << k << (mode == FaultyEnv::Mode::kCrash ? " (crash)" : " (carry on)");
      EXPECT_FALSE(std::filesystem::exists(copy.string() + "-journal")) << "step " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CrashSafety, ::testing::ValuesIn(kTargets, kTargets + 5),
                         names_of(std::span(kTargets, 5), [](const Target& t) { return corpus_table_name(t.file, t.table); }));

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// Runs `jettool empty` on a copy and kills it at random moments of its run.
// Without the corpus, a built file whose cascade reaches 12,000 child rows.
TEST(CrashSafetyKill, KilledJettoolLeavesBeforeOrAfter) {
  const Target wide = corpus_present() ? Target{"jk-wide.mdb", "Geniş Tablo"} : kTargets[5];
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
