// Text index keys of the two "General" sort orders of ACE files (the legacy
// one and the 2010 one) differ for the same text. An emptying compares the key
// bytes of a relationship's two indexes, which is sound only when both key
// columns are sorted alike; otherwise the emptying is refused, file unchanged.
#include <gtest/gtest.h>

#include "corpus.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "row_bytes.h"

namespace jet_test {
namespace {

// An Access 2010 file with the 2010 "General" order: tblObjectType.ObjectType
// (text) is referenced by tblDatabaseObject.ObjectType, no cascade;
// tblDatabase cascades to tblDatabaseObject on a long key.
constexpr const char* kFile = "ace/MSAccess2010InsideOutSampleC__Chapter5_DatabaseFiles_DocDAO64bit.accdb";

// Sets the sort version of the column `column` of `table` in the copy's bytes.
void set_sort_version(std::vector<uint8_t>& bytes, const std::filesystem::path& path, const char* table,
                      const char* column, uint8_t version) {
  auto db = jet::Database::open(path.string());
  const jet::TableDef def = db->table_def(db->table(table));
  const jet::Column& c = def.columns.at(static_cast<size_t>(def.find_column(column)));
  const size_t at = column_descriptor_at(bytes, db->cache().format(), def, c);
  ASSERT_EQ(bytes.at(at + 0x0E), 1) << "the column was expected under the 2010 order";
  bytes.at(at + 0x0E) = version;
}

class AceSortOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(corpus_dir() / kFile)) GTEST_SKIP() << "corpus file " << kFile << " is absent";
    copy_ = dir_.path() / "copy.accdb";
    std::vector<uint8_t> bytes = read_bytes(corpus_dir() / kFile);
    write_bytes(copy_, bytes);
    set_sort_version(bytes, copy_, "tblDatabaseObject", "ObjectType", 0);
    write_bytes(copy_, bytes);
    before_ = bytes;
  }
  int empty(const char* table, std::string& description) {
    try {
      auto db = jet::Database::open(copy_.string(), jet::OpenMode::kReadWrite);
      jet::empty_table(*db, table);
    } catch (const jet::Error& e) {
      description = e.description();
      return e.number();
    }
    return 0;
  }

  ScratchDir dir_;
  std::filesystem::path copy_;
  std::vector<uint8_t> before_;
};

TEST_F(AceSortOrder, TextKeyUnderTwoOrdersIsRefusedUnchanged) {
  std::string description;
  EXPECT_EQ(empty("tblObjectType", description), 3200);
  EXPECT_NE(description.find("different sort orders"), std::string::npos) << description;
  EXPECT_EQ(read_bytes(copy_), before_) << "a refused emptying changed the file";
}

TEST_F(AceSortOrder, OtherKeysOfTheSameTablesStillCascade) {
  std::string description;
  ASSERT_EQ(empty("tblDatabase", description), 0) << description;
  auto db = jet::Database::open(copy_.string());
  for (const char* table : {"tblDatabase", "tblDatabaseObject"}) {
    const jet::TableDef def = db->table_def(db->table(table));
    jet::RowCursor rows = db->rows(def);
    EXPECT_FALSE(rows.next()) << table << " kept rows";
  }
}

}  // namespace
}  // namespace jet_test
