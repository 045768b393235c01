// Cascades remove only some rows of a child table, so its indexes lose some
// entries. The corpus's cascades reach only one-page indexes; here rows are
// taken out of tables whose indexes span several pages (a node root over
// prefix-compressed leaves, Jet 4 and Jet 3, 32 indexes of jk-wide, and Access
// pages of one key value whose prefix runs into the row pointer), in
// patterns that empty whole leaves and change their last entries. The indexes
// must still match the rows, and the other readers must see what is left.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "index_walk.h"
#include "jet/empty_table.h"
#include "jet/index.h"
#include "oracles.h"

namespace jet_test {
namespace {

using nlohmann::json;
using Pick = std::function<bool(size_t position, size_t count)>;

struct Pattern {
  const char* name;
  Pick pick;
};

void PrintTo(const Pattern& p, std::ostream* out) { *out << p.name; }

const Pattern kPatterns[] = {
    {"EveryOther", [](size_t i, size_t) { return i % 2 == 0; }},
    {"FirstHalf", [](size_t i, size_t n) { return i < n / 2; }},
    {"AllButOne", [](size_t i, size_t n) { return i != n / 3; }},
    {"LastFew", [](size_t i, size_t n) { return i + 5 >= n; }},
    // A few rows from every page: nearly full pages are rewritten with almost
    // all their entries, which must fit again.
    {"Sparse", [](size_t i, size_t) { return i % 50 == 7; }},
};

struct Target {
  const char* file;
  const char* table;
};

void PrintTo(const Target& t, std::ostream* out) { *out << t.file << " " << t.table; }

const Target kTargets[] = {
    {"compIndexTestV2000.mdb", "Table1"},
    {"compIndexTestV1997.mdb", "Table1"},
    {"jk-wide.mdb", "Çok Dizinli"},
    // Access pages of one key value whose shared prefix runs into the row
    // pointer (Jet 3 and Jet 4), rewritten as entries go.
    {"esadb__Kampf.mdb", "WettkampfSchuetzen"},
    {"asp_sample_cms__Config.mdb", "sys_db_fields"},
};

class PartialDelete : public ::testing::TestWithParam<std::tuple<Target, Pattern>> {};

TEST_P(PartialDelete, IndexesAndReadersAgreeOnWhatIsLeft) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  auto [target, pattern] = GetParam();
  ScratchDir dir;
  std::filesystem::path copy = dir.path() / target.file;
  writable_copy(corpus_dir() / target.file, copy);

  std::ifstream golden_in(std::filesystem::path(corpus_dir() / target.file).replace_extension(".json"));
  json golden = json::parse(golden_in), golden_rows;
  for (const json& t : golden.at("tables"))
    if (t.at("name") == std::string(target.table)) golden_rows = t.at("rows");

  json kept = json::array();
  {
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
    const jet::CatalogObject& table = *db->find(target.table);
    jet::TableDeletion deletion{table.name, db->table_def(table), {}, 0};
    bool multi_page = false;
    for (const jet::RealIndex& index : deletion.def.real_indexes)
      multi_page |= jet::read_index([&](uint32_t n) { return db->cache().page(n); }, db->cache().format(),
                                    deletion.def.page, index.root_page).pages.size() > 1;
    ASSERT_TRUE(multi_page) << "the target should have an index on several pages";
    std::vector<jet::RowId> rows;
    for (jet::RowCursor cursor = db->rows(deletion.def); cursor.next();) rows.push_back(cursor.id());
    ASSERT_EQ(rows.size(), golden_rows.size());
    deletion.live_rows = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (pattern.pick(i, rows.size())) {
        deletion.rows.push_back(jet::row_key(rows[i]));
      } else {
        kept.push_back(golden_rows[i]);
      }
    }
    std::sort(deletion.rows.begin(), deletion.rows.end());
    jet::Transaction tx(*db);
    jet::delete_rows(tx, deletion);
    tx.commit();
  }

  for (const std::string& problem : new_problems(copy, corpus_dir() / target.file)) ADD_FAILURE() << problem;
  std::ostringstream out;
  jettool::dump(copy.string(), out);
  json after = json::parse(out.str());
  for (const json& t : after.at("tables")) {
    if (t.at("name") == std::string(target.table)) {
      EXPECT_EQ(t.at("rows"), kept) << "our reader";
    }
  }
  EXPECT_EQ(mdbtools_row_count(copy, target.table), kept.size()) << "mdbtools";
  EXPECT_EQ(mdb_reader_row_counts(copy)[target.table], kept.size()) << "mdb-reader";
}

// Combine numbers the parameters with the pattern varying fastest.
IndexedNames partial_delete_names() {
  std::vector<std::string> names;
  for (const Target& t : kTargets)
    for (const Pattern& p : kPatterns) names.push_back(corpus_table_name(t.file, t.table) + "_" + p.name);
  return IndexedNames(std::move(names));
}

INSTANTIATE_TEST_SUITE_P(Corpus, PartialDelete, ::testing::Combine(::testing::ValuesIn(kTargets), ::testing::ValuesIn(kPatterns)),
                         partial_delete_names());

}  // namespace
}  // namespace jet_test
