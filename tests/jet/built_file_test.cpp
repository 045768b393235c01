// The emptying's refusals and guarantees on a file the fixture builder
// writes, so they are checked on every checkout, corpus or not.
#include <gtest/gtest.h>

#include <fstream>

#include "corpus.h"
#include "error_number.h"
#include "fixture_builder.h"
#include "fixture_encode.h"
#include "fixture_sets.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/page_file.h"

namespace jet_test {
namespace {

// Writes a fresh sample database into the caller's scratch directory.
// DeletedValuesAreGoneFromTheFile builds the same sample again from 21 and 30 to know its values,
// so the arguments must change in both places.
std::filesystem::path built_sample(const ScratchDir& dir) {
  std::filesystem::path file = dir.path() / "örnek.mdb";
  fixture::build(fixture::sample_database(21, 30), file);
  return file;
}

struct Refusal {
  const char* name;
  const char* table;
  int number;
  const char* named;  // a name the description must hold
  bool read_only = false;
  bool lock_file = false;
  bool second_writer = false;
};

// The trailing flags are given by position: read_only, lock_file, second_writer. Reordering those
// fields would silently turn one case into another. A lock file and a second writer give the same
// number, 3045.
const Refusal kRefusals[] = {
    {"UnknownName", "Yok Böyle Tablo", 3078, "Yok Böyle Tablo"},
    {"SystemTable", "MSysObjects", 3251, "MSysObjects"},
    {"ReferencedWithoutCascade", "Grup", 3200, "Üye"},
    {"ReadOnlyOpen", "Türler", 3027, "", true},
    {"LockFileBeside", "Türler", 3045, "örnek.ldb", false, true},
    {"SecondWriter", "Türler", 3045, "", false, false, true},
};

class EmptyBuiltRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(EmptyBuiltRefused, ChangesNothingAndSaysWhy) {
  const Refusal& r = GetParam();
  ScratchDir dir;
  std::filesystem::path file = built_sample(dir);
  std::vector<uint8_t> before = read_bytes(file);
  // The stream is a temporary, so the lock file is written and closed at the end of this
  // statement, before the emptying starts.
  if (r.lock_file) std::ofstream(dir.path() / "örnek.ldb") << "WORKSTATION";
  // Declared outside the if so that the exclusive lock is still held while the emptying is tried;
  // it is released only after the error has been checked.
  std::unique_ptr<jet::PageFile> holder;
  if (r.second_writer) {
    holder = jet::open_posix_file(file.string(), jet::OpenMode::kReadWrite);
    ASSERT_TRUE(holder->lock_exclusive());
  }
  std::string text;
  EXPECT_EQ(empty_error(file, r.table, &text, r.read_only ? jet::OpenMode::kReadOnly : jet::OpenMode::kReadWrite),
            r.number)
      << text;
  EXPECT_NE(text.find(r.named), std::string::npos) << text;
  if (holder) holder->unlock();
  EXPECT_EQ(read_bytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyBuiltRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The window words these refusals in the user's language from the facts the
// error carries, so they must name the file, the table and the other name.
TEST(EmptyBuiltRefusedFacts, NameTheFileTheTableAndTheOtherName) {
  ScratchDir dir;
  const std::filesystem::path file = built_sample(dir);
  // Returns the error itself, so that its facts can be checked after the database is closed. If
  // nothing is thrown, number 0 makes the caller's check of the number fail.
  auto refusal = [&](const char* table) -> jet::Error {
    try {
      auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
      jet::empty_table(*db, table);
    } catch (const jet::Error& e) {
      return e;
    }
    return jet::Error(0, "no error");
  };
  const jet::Error referenced = refusal("Grup");
  EXPECT_EQ(referenced.number(), 3200) << referenced.description();
  EXPECT_EQ(referenced.file(), file.string());
  EXPECT_EQ(referenced.table(), "Grup");
  EXPECT_EQ(referenced.other(), "Üye");
  // Created after the first refusal, so that the lock cannot stand in for the missing cascade. In
  // this second refusal other() is the path of the lock file, not a table name.
  std::ofstream(dir.path() / "örnek.ldb") << "WORKSTATION";
  const jet::Error locked = refusal("Türler");
  EXPECT_EQ(locked.number(), 3045) << locked.description();
  EXPECT_EQ(locked.file(), file.string());
  EXPECT_EQ(locked.other(), (dir.path() / "örnek.ldb").string());
}

// Searches raw bytes: both strings carry their length, so the NULs in pages and in UCS-2 text do
// not end the search.
bool holds(const std::vector<uint8_t>& file, const std::string& needle) {
  return std::string(file.begin(), file.end()).find(needle) != std::string::npos;
}

TEST(EmptyBuiltTable, DeletedValuesAreGoneFromTheFile) {
  ScratchDir dir;
  std::filesystem::path file = built_sample(dir);
  fixture::Database db = fixture::sample_database(21, 30);
  // Memos on page chains (longer than 1,024 characters, so stored as UCS-2)
  // in Cyrillic and Turkish, and an OLE value on a page of its own.
  std::vector<std::string> pieces;
  // Rows 3 and 8 give the start of their memo, converted to UCS-2 because that is how the file
  // holds it. Row 1 gives 64 raw bytes from offset 100 of its OLE value.
  for (uint64_t n : {3, 8, 1}) {
    fixture::Row row(db.tables[0].columns.size());
    db.tables[0].row(n, row);
    pieces.push_back(n == 1 ? row[11].bytes.substr(100, 64)
                            : fixture::ucs2_bytes(fixture::utf16_of(row[10].bytes.substr(0, 40))));
  }
  std::vector<uint8_t> before = read_bytes(file);
  // Each piece must be found first; otherwise its absence after the emptying would prove nothing.
  for (const std::string& p : pieces) ASSERT_TRUE(holds(before, p));
  ASSERT_EQ(empty_error(file, "Türler"), 0);
  std::vector<uint8_t> after = read_bytes(file);
  for (const std::string& p : pieces) EXPECT_FALSE(holds(after, p));
}

TEST(EmptyBuiltTable, TwiceSucceedsAndNamesIgnoreLetterCase) {
  ScratchDir dir;
  std::filesystem::path file = built_sample(dir);
  EXPECT_EQ(empty_error(file, "çocuk"), 0);
  std::vector<uint8_t> once = read_bytes(file);
  // The second run finds the table by its name in capitals. 'Ç' is not an ASCII letter, so folding
  // ASCII case alone would not match it. The run must report success and leave the file the same
  // byte for byte.
  EXPECT_EQ(empty_error(file, "ÇOCUK"), 0);
  EXPECT_EQ(read_bytes(file), once) << "emptying an empty table changed the file";
}

}  // namespace
}  // namespace jet_test
