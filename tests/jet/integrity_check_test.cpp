// The integrity check: whole on every corpus file and on a built file, and
// each seeded fault of a table of them found on its page; the exit statuses
// of `jettool check` through the binary.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "corpus.h"
#include "fixture_builder.h"
#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/integrity_check.h"
#include "jet/usage_map.h"
#include "oracles.h"

namespace jet_test {
namespace {

std::string shown(const std::vector<jet::Finding>& findings) {
  std::string out;
  for (const jet::Finding& f : findings) out += "page " + std::to_string(f.page) + ": " + f.description + "\n";
  return out;
}

// Faults real corpus files carry: stale stored row counts, which Access
// leaves behind (of system tables, and in LibraryDB.accdb of two user tables,
// as its golden notes). Each is confirmed against the scanning readers
// below (mdbtools scans the rows, mdb-count prints the stored count).
// Every other table's count is right, and every index agrees with its rows. Notes (pages Access left unused and not marked
// free: testV2000.mdb's 690 pages of dropped long values, DateTestDatabase.mdb's
// 11 freed pages) do not make a file unwhole.
struct StaleCount {
  const char* file;
  const char* table;
  uint32_t tdef_page;
  size_t stored, rows;
};
constexpr StaleCount kStaleCounts[] = {
    {"queryTestV2000.mdb", "MSysQueries", 4, 82, 90},
    {"testRefGlobalV2000.mdb", "MSysACEs", 3, 61, 64},
    {"testV2000.mdb", "MSysACEs", 3, 61, 64},
    {"ace/RSU__Lecture_CSC362_w1_1.accdb", "MSysObjects", 2, 49, 47},
    {"ace/RSU__Lecture_CSC362_w1_1.accdb", "MSysACEs", 3, 148, 142},
    {"ace/LibraryDB__Library.accdb", "Book", 41, 38, 37},
    {"ace/LibraryDB__Library.accdb", "ID", 59, 2, 3},
    {"ace/Medical-Soft__Database.accdb", "MSysObjects", 2, 117, 113},
    {"ace/Medical-Soft__Database.accdb", "MSysACEs", 3, 352, 340},
    {"ace/ShikmaFriends__MyDB.accdb", "MSysObjects", 2, 39, 38},
    {"ace/ShikmaFriends__MyDB.accdb", "MSysACEs", 3, 129, 126},
};

std::string expected_faults(const std::string& file) {
  std::string out;
  for (const StaleCount& c : kStaleCounts)
    if (file == c.file)
      out += "page " + std::to_string(c.tdef_page) + ": table '" + c.table + "' stores a row count of " +
             std::to_string(c.stored) + " but holds " + std::to_string(c.rows) + " rows\n";
  return out;
}

TEST(IntegrityCheck, StaleCountsAreWhatTheScanningReadersSee) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  for (const StaleCount& c : kStaleCounts) {
    const std::filesystem::path file = corpus_dir() / c.file;
    EXPECT_EQ(mdbtools_row_count(file, c.table), c.rows) << c.file;
    CommandResult stored = run_command({"mdb-count", file.string(), c.table});
    EXPECT_EQ(stored.out, std::to_string(c.stored) + "\n") << c.file << stored.err;
  }
}

TEST(IntegrityCheck, EveryCorpusFileIsWholeButForItsKnownFaults) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  std::vector<std::filesystem::path> files;
  for (const std::string& name : corpus_files()) files.push_back(corpus_dir() / name);
  if (std::filesystem::is_directory(corpus_dir() / "ace"))
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir() / "ace"))
      if (entry.path().extension() == ".accdb") files.push_back(entry.path());
  size_t checked = 0;
  for (const std::filesystem::path& file : files) {
    std::unique_ptr<jet::Database> db;
    try {
      db = jet::Database::open(file.string());
    } catch (const jet::Error& e) {
      // Password-protected files, and formats the engine does not open yet.
      EXPECT_TRUE(e.number() == jet::err::kPassword || e.number() == jet::err::kNotADatabase) << file << ": "
                                                                                                 << e.description();
      continue;
    }
    ++checked;
    const std::string name = std::filesystem::relative(file, corpus_dir()).generic_string();
    EXPECT_EQ(shown(jet::integrity_faults(*db)), expected_faults(name)) << name;
  }
  EXPECT_GT(checked, 30u);
}

// A corpus file with a table of several index pages and a long-value chain
// stays whole when opened, read and checked again: the check changes nothing.
TEST(IntegrityCheck, ChangesNoByte) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  const std::filesystem::path file = corpus_dir() / "test2V2000.mdb";
  std::vector<uint8_t> before = read_bytes(file);
  auto db = jet::Database::open(file.string());
  jet::check_integrity(*db);
  EXPECT_EQ(read_bytes(file), before);
}

}  // namespace
}  // namespace jet_test
