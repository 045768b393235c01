// Emptying that must not happen leaves every byte of the file as it was and
// says why with the right number.
#include <gtest/gtest.h>

#include <fstream>

#include "corpus.h"
#include "error_number.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/journal.h"

namespace jet_test {
namespace {

struct Refusal {
  const char* name;
  const char* file;
  const char* table;
  int number;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.file << " " << r.table; }

const Refusal kRefusals[] = {
    {"UnknownName", "testV2000.mdb", "NoSuchTable", 3078},
    {"EmptyName", "testV2000.mdb", "", 3078},
    {"SavedQuery", "queryTestV2000.mdb", "DeleteQuery", 3251},
    {"LinkedTable", "jk-linked.mdb", "Bağlı Boş Tablo", 3251},
    {"SystemTable", "testV2000.mdb", "MSysObjects", 3251},
    {"ReferencedRows", "jk-relations.mdb", "Kategoriler", 3200},
    {"ReferencedFurtherDown", "jk-relations.mdb", "Projeler", 3200},
    {"Password", "V2000_with-password.mdb", "Table1", 3031},
};

class EmptyRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(EmptyRefused, ChangesNothing) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, GetParam().file);
  auto before = read_bytes(copy);
  std::string text;
  EXPECT_EQ(empty_error(copy, GetParam().table, &text), GetParam().number) << text;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(read_bytes(copy), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmptyTable, RefusesWhenChildRowsRemainAndNamesTheChild) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "jk-relations.mdb");
  std::string text;
  ASSERT_EQ(empty_error(copy, "Görevler", &text), 3200);
  EXPECT_NE(text.find("Zaman Kayıtları"), std::string::npos) << text;
}

TEST(EmptyTable, SecondWriterIsRefusedAtOnce) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "testV2000.mdb");
  auto before = read_bytes(copy);
  auto holder = jet::open_posix_file(copy.string(), jet::OpenMode::kReadWrite);
  ASSERT_TRUE(holder->lock_exclusive());
  EXPECT_EQ(empty_error(copy, "Table1"), 3045);
  holder->unlock();
  EXPECT_EQ(read_bytes(copy), before);
}

TEST(EmptyTable, LockFileBesideTheDatabaseRefusesAndIsNamed) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "testV2000.mdb");
  auto before = read_bytes(copy);
  std::ofstream(dir.path() / "testV2000.ldb") << "WORKSTATION";
  std::string text;
  EXPECT_EQ(empty_error(copy, "Table1", &text), 3045);
  EXPECT_NE(text.find("testV2000.ldb"), std::string::npos) << text;
  EXPECT_EQ(read_bytes(copy), before);
}

TEST(EmptyTable, ReadOnlyOpenIsRefused) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "testV2000.mdb");
  auto before = read_bytes(copy);
  EXPECT_EQ(empty_error(copy, "Table1", nullptr, jet::OpenMode::kReadOnly), 3027);
  EXPECT_EQ(read_bytes(copy), before);
}

TEST(EmptyTable, TwiceSucceedsAndNamesIgnoreLetterCase) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "jk-relations.mdb");
  EXPECT_EQ(empty_error(copy, "sipariş ayrıntıları"), 0);
  auto once = read_bytes(copy);
  EXPECT_EQ(empty_error(copy, "Sipariş Ayrıntıları"), 0);
  EXPECT_EQ(read_bytes(copy), once) << "emptying an empty table changed the file";
}

TEST(EmptyTable, DeletedBytesAreGoneFromTheFile) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "jk-types.mdb");
  // A text value, a memo on a page chain, both in UTF-16 as Jet 4 stores them.
  auto contains_utf16 = [](const std::vector<uint8_t>& bytes, const std::u16string& text) {
    std::string needle(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return std::string(bytes.begin(), bytes.end()).find(needle) != std::string::npos;
  };
  ASSERT_TRUE(contains_utf16(read_bytes(copy), u"Αλέξανδρος"));
  ASSERT_EQ(empty_error(copy, "Müşteri Listesi"), 0);
  EXPECT_FALSE(contains_utf16(read_bytes(copy), u"Αλέξανδρος"));
  EXPECT_FALSE(contains_utf16(read_bytes(copy), u"Türkçe: ğüşıöç"));
}

TEST(Journal, DamagedJournalIsNamedAndNothingIsRead) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  auto copy = writable_copy(dir, "testV2000.mdb");
  auto before = read_bytes(copy);
  std::ofstream(jet::journal_path(copy.string()), std::ios::binary) << "JETJRNL1 but cut short";
  try {
    jet::Database::open(copy.string());
    FAIL() << "opened a database beside a damaged journal";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049);
    EXPECT_NE(e.description().find("-journal"), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(copy), before);
}

}  // namespace
}  // namespace jet_test
