// Deleting some rows of a table must leave the rows it keeps whole, even
// when a kept row lives behind an overflow pointer on a page the deletion
// rewrites: its data slot is flagged 0x8000 alone, like a deleted row's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/transaction.h"

namespace jet_test {
namespace {

using nlohmann::json;

json rows_of(const std::filesystem::path& file, const std::string& table) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  json dump = json::parse(out.str());
  for (const json& t : dump.at("tables"))
    if (t.at("name") == table) return t.at("rows");
  return json();
}

// springboot__data.accdb, table User, page 108: slot 20 points to slot 22
// (the row's data, flagged 0x8000); slot 23 is an ordinary row.
TEST(PartialDeletion, KeepsARowBehindAnOverflowPointer) {
  std::filesystem::path original = corpus_dir() / "ace" / "springboot__data.accdb";
  if (!std::filesystem::exists(original)) GTEST_SKIP() << original << " is absent";
  ScratchDir dir;
  std::filesystem::path copy = dir.path() / "data.accdb";
  writable_copy(original, copy);
  json before = rows_of(copy, "User");
  ASSERT_TRUE(before.is_array()) << "User not in the dump";

  size_t gone = 0, live = 0;
  {
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
    jet::TableDeletion t{"User", db->table_def(db->table("User")), {}, 0};
    bool overflow_row_on_page = false;
    for (jet::RowCursor rows = db->rows(t.def); rows.next(); ++live) {
      if (rows.id().page == 108 && rows.id().row == 20) overflow_row_on_page = true;
      if (rows.id().page == 108 && rows.id().row == 23) {
        gone = live;
        t.rows.push_back(jet::row_key(rows.id()));
      }
    }
    ASSERT_TRUE(overflow_row_on_page);
    ASSERT_EQ(t.rows.size(), 1u);
    t.live_rows = live;
    jet::Transaction tx(*db);
    jet::delete_rows(tx, t);
    tx.commit();
  }
  json want = before;
  want.erase(want.begin() + static_cast<std::ptrdiff_t>(gone));
  EXPECT_EQ(rows_of(copy, "User"), want);
}

}  // namespace
}  // namespace jet_test
