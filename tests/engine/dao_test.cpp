// The DAO-shaped calls of the emptying command: which statements Execute runs,
// what OpenRecordset refuses, and the read-only fallback of OpenDatabase.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>

#include "c_locale.h"
#include "engine/dao.h"
#include "error_number.h"
#include "jet/error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path corpus() { return fs::path(MDB_CORPUS_DIR); }

struct Statement {
  const char* text;
  const char* target;  // nullptr: refused with 3129
};

// An accepted statement has its keywords in any case, an optional asterisk, any run of blanks
// between the parts, and a bracketed table name followed by nothing but blanks. A WHERE clause or
// a second statement makes the whole text refused; it is not cut down to the part that fits.
const Statement kStatements[] = {
    {"DELETE * FROM [Table1]", "Table1"},
    {"DELETE FROM [Table1]", "Table1"},
    {"delete * from [Sipariş Ayrıntıları]", "Sipariş Ayrıntıları"},
    {"  Delete   From   [a b]  ", "a b"},
    {"DELETE * FROM Table1", nullptr},
    {"DELETE * FROM [Table1] WHERE 1=1", nullptr},
    {"DELETE * FROM [a]; DROP TABLE [b]", nullptr},
    {"DROP TABLE [Table1]", nullptr},
    {"SELECT * FROM [Table1]", nullptr},
    {"DELETEFROM [Table1]", nullptr},
    {"DELETE * FROM [a]]", nullptr},
    {"", nullptr},
};

// Shared by the tests for the default and the Turkish locale, so both hold to one list. An
// accepted statement yields the name without its brackets, with inner blanks kept: [a b] gives a
// b.
void expect_statements_read_as_listed() {
  for (const Statement& s : kStatements) {
    if (s.target) {
      EXPECT_EQ(engine::dao::delete_target(s.text), s.target) << s.text;
    } else {
      EXPECT_EQ(error_number([&] { engine::dao::delete_target(s.text); }), 3129) << s.text;
    }
  }
}

TEST(DaoExecute, AcceptsOnlyTheDeleteForms) { expect_statements_read_as_listed(); }

// The window runs Execute with the C library's locale taken from the
// environment; Turkish case rules must not change which statements run.
TEST(DaoExecute, TurkishLocaleAcceptsTheSameForms) {
  test_support::ScopedCLocale turkish(test_support::kTurkishLocale);
  if (!turkish.active()) GTEST_SKIP() << test_support::turkish_locale_missing();
  ASSERT_NE(std::tolower('I'), 'i') << "the locale does not have Turkish case rules, so this test shows nothing";
  expect_statements_read_as_listed();
}

// Gives each test its own copies of corpus databases in a scratch folder, so the statements run
// here never touch the corpus itself.
class DaoOnCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(corpus())) GTEST_SKIP() << "corpus folder " << corpus() << " is absent";
  }
  fs::path copy(const char* name) {
    fs::path to = dir_.path() / name;
    fs::copy_file(corpus() / name, to, fs::copy_options::overwrite_existing);
    // The copy can take over the permissions of a read-only corpus file, so write access is
    // granted explicitly.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to;
  }
  test_support::ScratchDir dir_;
};

// 3078 means that no table has the name, the empty name included. 3251 means that the name exists
// but is not a table that may be opened here: a query, a system table or a linked table. A name in
// another case is found, and Name() returns the stored spelling, so table1 gives Table1.
TEST_F(DaoOnCopy, OpenRecordsetIsTheGuard) {
  auto db = engine::dao::DBEngine().OpenDatabase(copy("queryTestV2000.mdb").string());
  EXPECT_EQ(error_number([&] { db->OpenRecordset(""); }), 3078);
  EXPECT_EQ(error_number([&] { db->OpenRecordset("NoSuchTable"); }), 3078);
  EXPECT_EQ(error_number([&] { db->OpenRecordset("SelectQuery"); }), 3251);
  EXPECT_EQ(error_number([&] { db->OpenRecordset("MSysObjects"); }), 3251);
  EXPECT_EQ(db->OpenRecordset("table1")->Name(), "Table1");
  auto linked = engine::dao::DBEngine().OpenDatabase(copy("jk-linked.mdb").string());
  EXPECT_EQ(error_number([&] { linked->OpenRecordset("Bağlı Müşteri Listesi"); }), 3251);
}

// The real file system, except that the database cannot be opened for writing.
class NoWriteEnv : public jet::Env {
 public:
  // Refuses the read-write mode alone. Other modes go to the real file system, which is what lets
  // a second, read-only attempt on the same file succeed.
  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override {
    if (mode == jet::OpenMode::kReadWrite) throw jet::Error(3051, "No permission to open " + path + " for writing.");
    return posix().open(path, mode);
  }
  std::unique_ptr<jet::PageFile> create(const std::string& path) override { return posix().create(path); }
  bool exists(const std::string& path) override { return posix().exists(path); }
  void remove(const std::string& path) override { posix().remove(path); }
  void rename(const std::string& a, const std::string& b) override { posix().rename(a, b); }
  void sync_directory_of(const std::string& path) override { posix().sync_directory_of(path); }
};

TEST_F(DaoOnCopy, UnwritableFileOpensReadOnlyAndDeleteFailsWith3027) {
  fs::path file = copy("testV2000.mdb");
  // The bytes are taken before the database is opened, so the comparison at the end covers the
  // open as well as the refused delete.
  std::ifstream in(file, std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(in)), {});
  // The copy on disk stays writable and the refusal comes from this object, so the result does not
  // depend on permission bits, which would not stop a test run as root. It is declared before db
  // and therefore outlives it.
  NoWriteEnv env;
  auto db = engine::dao::DBEngine(env).OpenDatabase(file.string());
  // The fallback must give a usable database: the table still opens for reading, and the failure
  // comes at Execute.
  ASSERT_NE(db->OpenRecordset("Table1"), nullptr);
  EXPECT_EQ(error_number([&] { db->Execute("DELETE * FROM [Table1]"); }), 3027);
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

// The scratch folder exists and just the file is absent; an empty path gives the same number.
TEST_F(DaoOnCopy, MissingFileIs3024) {
  EXPECT_EQ(error_number([&] { engine::dao::DBEngine().OpenDatabase((dir_.path() / "gone.mdb").string()); }), 3024);
  EXPECT_EQ(error_number([&] { engine::dao::DBEngine().OpenDatabase(""); }), 3024);
}

}  // namespace
