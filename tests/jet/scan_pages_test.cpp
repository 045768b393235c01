// A table scan reads each data page once and reads the next page over the
// memory of the last one when nothing else holds it. Pages a caller kept from
// the scan must keep their bytes, and the scan must see the same rows as one
// whose pages all come from the cache.
#include <gtest/gtest.h>

#include <vector>

#include "corpus.h"
#include "jet/database.h"
#include "jet/error.h"

namespace jet_test {
namespace {

struct Seen {
  jet::RowId id;
  std::vector<uint8_t> bytes;  // the row's stored bytes
};

std::vector<Seen> scan(jet::Database& db, const jet::TableDef& def, std::vector<jet::Page>* keep,
                       std::vector<std::vector<uint8_t>>* kept_bytes) {
  std::vector<Seen> rows;
  jet::RowCursor cursor = db.rows(def);
  while (cursor.next()) {
    const jet::Page& page = cursor.row_page();
    auto row = page.bytes().subspan(cursor.row_start(), cursor.row_end() - cursor.row_start());
    rows.push_back({cursor.id(), {row.begin(), row.end()}});
    // Every third row's page is kept past the scan, as a caller may.
    if (keep && rows.size() % 3 == 1) {
      keep->push_back(page);
      kept_bytes->emplace_back(page.bytes().begin(), page.bytes().end());
    }
  }
  return rows;
}

TEST(ScanPages, KeptPagesKeepTheirBytesAndRowsMatchACachedScan) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  for (const std::string& file : corpus_files()) {
    std::unique_ptr<jet::Database> db;
    try {
      db = jet::Database::open((corpus_dir() / file).string());
    } catch (const jet::Error& e) {
      if (e.number() == 3031) continue;  // a password
      throw;
    }
    for (const jet::CatalogObject* table : db->tables()) {
      const std::string where = file + " " + table->name;
      const jet::TableDef def = db->table_def(*table);
      std::vector<jet::Page> kept;
      std::vector<std::vector<uint8_t>> kept_bytes;
      const std::vector<Seen> first = scan(*db, def, &kept, &kept_bytes);
      for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(std::equal(kept[i].bytes().begin(), kept[i].bytes().end(), kept_bytes[i].begin()))
            << where << ": kept page " << kept[i].number() << " changed under the scan";
      // Now with every data page in the cache, so that none is read again.
      const jet::RowCursor pages = db->rows(def);
      for (uint32_t number : pages.data_pages()) db->cache().page(number);
      const std::vector<Seen> second = scan(*db, def, nullptr, nullptr);
      ASSERT_EQ(first.size(), second.size()) << where;
      for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].id, second[i].id) << where << " row " << i;
        EXPECT_EQ(first[i].bytes, second[i].bytes) << where << " row " << i;
      }
    }
  }
}

}  // namespace
}  // namespace jet_test
