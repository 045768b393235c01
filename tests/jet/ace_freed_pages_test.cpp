// Access 2007+ tables emptied whole give their pages back as Jet 4 tables do:
// tables with Large Number and Date/Time Extended columns (plain fixed-size
// values), and tables with complex columns together with the hidden flat
// tables that keep those columns' values, whose every row goes with them.
// What is checked after each emptying: the emptied tables and their flat
// tables list no page and count no row, every page they gave back reads as
// zeros and is free in page 1 and listed by no other table, every other table
// keeps its pages and reads as before to mdb-reader and mdbtools, and the
// integrity check finds nothing the original did not have.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "corpus.h"
#include "crash_points.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "index_walk.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/free_pages.h"
#include "jet/journal_format.h"
#include "jet/journal_reader.h"
#include "oracles.h"
#include "table_usage.h"

namespace jet_test {
namespace {

using nlohmann::json;

json mdb_reader_rows(const std::filesystem::path& file) {
  CommandResult r = run_command({"node", MDB_ORACLE_DIR "/table_rows.mjs", file.string()});
  if (r.status != 0) throw std::runtime_error("mdb-reader: " + r.err);
  return json::parse(r.out);
}

std::string mdbtools_export(const std::filesystem::path& file, const std::string& table) {
  return run_command({"mdb-export", file.string(), table}).out;
}

struct Case {
  const char* name;
  const char* file;  // "ace/NAME.accdb" of the corpus, or "" for a built file
  std::function<fixture::Database()> built;
  const char* table;
  std::vector<std::string> whole;  // tables emptied whole; their flat tables go whole too
  std::vector<std::string> kept;   // tables that lose rows but keep their pages (and their flat tables')
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The ACE sample, with every product in a category: emptying the categories
// reaches every product by the cascade, so the products go whole too.
fixture::Database ace_sample_every_product_in_a_category() {
  fixture::Database db = fixture::ace_sample_database(9, 150);
  for (fixture::Table& t : db.tables)
    if (t.name == "Ürün") {
      auto row = t.row;
      t.row = [row](uint64_t n, fixture::Row& r) {
        row(n, r);
        if (r[1].kind == fixture::Value::kNull) r[1] = fixture::Value::of(1);
      };
    }
  return db;
}

const std::string kDao = "ace/MSAccess2010InsideOutSampleC__Chapter5_DatabaseFiles_DAOExamples_2007.accdb";
const std::string kObjectModel = "ace/MSAccess2010InsideOutSampleC__Chapter4_DatabaseFiles_AccessObjectModel.accdb";

const Case kCases[] = {
    {"LargeNumberAndDateTimeExtended", "", fixture::ace_types_database, "Ölçümler", {"Ölçümler"}, {}},
    // Attachments (inline, on long-value pages, in chains) and a multi-value column.
    {"ComplexOwner", "", [] { return fixture::ace_sample_database(7, 150); }, "Ürün", {"Ürün"}, {}},
    {"ComplexCascadeWhole", "", ace_sample_every_product_in_a_category, "Kategori", {"Kategori", "Ürün"}, {}},
    // Products without a category stay: the products and their flat tables keep their pages.
    {"ComplexCascadeKeepsRows", "", [] { return fixture::ace_sample_database(7, 150); }, "Kategori", {"Kategori"},
     {"Ürün"}},
    // Access-made files: attachments with values, a multi-value column, and
    // a version history reached by a cascade.
    {"AccessAttachments", kDao.c_str(), nullptr, "Customers", {"Customers"}, {}},
    {"AccessMultiValue", kDao.c_str(), nullptr, "tblOrderMV", {"tblOrderMV"}, {}},
    {"AccessVersionHistoryCascade", kObjectModel.c_str(), nullptr, "Orders", {"Orders", "Order Details"}, {}},
    {"AccessCascadeJapaneseSort", "ace/spider__Northwind_2007.accdb", nullptr, "Orders",
     {"Orders", "Invoices", "Order Details"}, {}},
    {"AccessAttachmentsWithoutValues", kObjectModel.c_str(), nullptr, "Suppliers", {"Suppliers"}, {}},
};

class AceFreedPages : public ::testing::TestWithParam<Case> {};

TEST_P(AceFreedPages, WholeTablesAndTheirFlatTablesGiveTheirPagesBack) {
  const Case& c = GetParam();
  if (c.file[0] && !corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path original = dir.path() / "original.accdb", file = dir.path() / "emptied.accdb";
  if (c.file[0])
    std::filesystem::copy_file(corpus_dir() / c.file, original);
  else
    fixture::build(c.built(), original);
  writable_copy(original, file);

  std::vector<std::string> whole = c.whole, kept = c.kept;
  for (const std::string& flat : flat_tables_of(original, c.whole)) whole.push_back(flat);
  for (const std::string& flat : flat_tables_of(original, c.kept)) kept.push_back(flat);
  auto before = pages_of_every_table(original);
  json reader_before = mdb_reader_rows(original);
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, c.table);
  }
  auto after = pages_of_every_table(file);
  json reader_after = mdb_reader_rows(file);
  for (const std::string& problem : new_problems(file, original)) ADD_FAILURE() << problem;

  std::vector<uint32_t> freed;
  auto listed = [](const std::vector<uint32_t>& pages, uint32_t p) { return std::count(pages.begin(), pages.end(), p); };
  for (const auto& [name, pages] : before) {
    const TablePages& now = after.at(name);
    bool goes = std::count(whole.begin(), whole.end(), name) != 0;
    if (goes) {
      EXPECT_EQ(now.stored_rows, 0u) << name;
      EXPECT_EQ(mdbtools_row_count(file, name), 0u) << name;
      if (reader_after.at(name).is_array()) {
        EXPECT_EQ(reader_after.at(name).size(), 0u) << name << " (mdb-reader)";
      }
      EXPECT_TRUE(now.owned.empty()) << name << " still lists data pages";
      EXPECT_EQ(now.roots, pages.roots) << name << ": the roots stay where they are";
      for (uint32_t p : pages.all()) {
        EXPECT_FALSE(listed(now.long_values, p) || listed(now.index, p)) << name << " lists page " << p;
        freed.push_back(p);
      }
    } else if (std::count(kept.begin(), kept.end(), name)) {
      EXPECT_EQ(now.owned, pages.owned) << name << " keeps rows, so it keeps its pages";
      EXPECT_EQ(now.long_values, pages.long_values) << name;
    } else {
      EXPECT_EQ(now, pages) << name << " was not emptied, yet its pages changed";
      EXPECT_EQ(reader_after.at(name), reader_before.at(name)) << name << " (mdb-reader)";
      EXPECT_EQ(mdbtools_export(file, name), mdbtools_export(original, name)) << name << " (mdbtools)";
    }
  }
  // Each page given back reads as zeros and is free in page 1, or is gone
  // with the end of the file; no table lists it.
  ASSERT_FALSE(freed.empty()) << "the case gives no page back";
  auto db = jet::Database::open(file.string());
  uint32_t page_size = db->cache().page_size();
  auto read = [&](uint32_t n) { return db->cache().page(n); };
  for (uint32_t p : freed) {
    if (p >= db->cache().page_count()) continue;
    EXPECT_TRUE(jet::page_marked_free(read, db->cache().format(), p)) << "page " << p << " is not marked free";
    std::vector<uint8_t> bytes(page_size);
    db->file().read(uint64_t{p} * page_size, bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>(page_size)) << "page " << p << " still holds bytes";
    for (const auto& [name, pages] : after)
      EXPECT_FALSE(listed(pages.all(), p) || pages.roots.count(p)) << name << " uses freed page " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, AceFreedPages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Sets the bit of `page` in a usage map stored by reference (bitmap pages).
void set_reference_map_bit(std::vector<uint8_t>& bytes, jet::PageRow map, uint32_t page) {
  constexpr size_t kPage = 4096;
  size_t holder = size_t{map.page} * kPage;
  size_t row = holder + (jet::load_u16(&bytes[holder + 14 + 2 * map.row]) & 0x1FFF);
  ASSERT_EQ(bytes[row], 0x01) << "not a reference map";
  const uint32_t per_page = (kPage - 4) * 8;
  uint32_t bitmap = jet::load_u32(&bytes[row + 1 + 4 * (page / per_page)]);
  ASSERT_NE(bitmap, 0u);
  bytes[size_t{bitmap} * kPage + 4 + page % per_page / 8] |= static_cast<uint8_t>(1u << (page % per_page % 8));
}

// A table and its flat tables give their pages back together or not at all:
// when a page of one flat table cannot be given back (here another table's
// usage map lists it too), the owner and both flat tables keep every page and
// lose their rows in place.
TEST(AceFreedPagesGroup, OneFlatTablePageThatCannotGoKeepsTheWholeGroupInPlace) {
  ScratchDir dir;
  std::filesystem::path original = dir.path() / "original.accdb", file = dir.path() / "group.accdb";
  fixture::Database description = fixture::ace_sample_database(7, 150);
  description.reference_maps = true;
  fixture::build(description, file);
  std::vector<std::string> group = {"Ürün"};
  for (const std::string& flat : flat_tables_of(file, {"Ürün"})) group.push_back(flat);
  ASSERT_EQ(group.size(), 3u);
  auto before = pages_of_every_table(file);
  ASSERT_FALSE(before.at(group[2]).owned.empty());
  {
    auto db = jet::Database::open(file.string());
    std::vector<uint8_t> bytes = read_bytes(file);
    set_reference_map_bit(bytes, db->table_def(db->table("Kategori")).owned_pages, before.at(group[2]).owned.front());
    db.reset();
    write_bytes(file, bytes);
  }
  std::filesystem::copy_file(file, original);
  {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, "Ürün");
  }
  auto after = pages_of_every_table(file);
  for (const std::string& name : group) {
    EXPECT_EQ(after.at(name).owned, before.at(name).owned) << name << " gave its data pages back";
    EXPECT_EQ(after.at(name).long_values, before.at(name).long_values) << name;
    EXPECT_EQ(after.at(name).stored_rows, 0u) << name;
    EXPECT_EQ(mdbtools_row_count(file, name), 0u) << name;
  }
  for (const std::string& problem : new_problems(file, original)) ADD_FAILURE() << problem;
}

// The pages a table and its flat tables give back are not changed before
// the commit, so the journal holds none of them: stopped at its commit point
// (the journal's removal), the emptying leaves a journal that names only
// definitions, roots, usage maps and page 1.
TEST(AceFreedPagesJournal, NoPageGivenBackIsJournaled) {
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "journaled.accdb";
  fixture::build(fixture::ace_sample_database(7, 150), file);
  std::vector<std::string> whole = {"Ürün"};
  for (const std::string& flat : flat_tables_of(file, {"Ürün"})) whole.push_back(flat);
  std::set<uint32_t> given_back;
  auto before = pages_of_every_table(file);
  for (const std::string& name : whole)
    for (uint32_t p : before.at(name).all()) given_back.insert(p);
  ASSERT_GT(given_back.size(), 20u);

  std::vector<Step> steps = steps_of_emptying(file, "Ürün");
  int commit = nth_step(steps, "remove", "-journal");
  ASSERT_NE(commit, 0);
  ASSERT_TRUE(die_while_emptying(file, "Ürün", commit));
  std::string path = file.string() + "-journal";
  auto journal_file = jet::open_posix_journal(path);
  jet::JournalReader journal(*journal_file, path);
  journal.scan();
  size_t records = 0;
  for (journal.seek(jet::journal_format::kHeaderSize, journal.complete_end()); journal.next(); ++records)
    EXPECT_FALSE(given_back.count(journal.number())) << "page " << journal.number() << " was journaled";
  EXPECT_GT(records, 0u);
  EXPECT_LT(records, 30u);
}

}  // namespace
}  // namespace jet_test
