// Faults seeded into a small built file, each by changing a few bytes where
// the engine's readers say the structure lies: the integrity check must find
// each on its page, and find nothing in the file as built. Also the exit
// statuses of `jettool check`, through the binary.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "corpus.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/index.h"
#include "jet/integrity_check.h"
#include "jet/usage_map.h"
#include "oracles.h"

namespace jet_test {
namespace {

constexpr uint32_t kPage = 4096;
const char* const kTable = "Türler";

std::string shown(const std::vector<jet::Finding>& findings) {
  std::string out;
  for (const jet::Finding& f : findings) out += "page " + std::to_string(f.page) + ": " + f.description + "\n";
  return out;
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return jet::load_u32(b.data() + at); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return jet::load_u16(b.data() + at); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Where things lie in the built file, as the engine's readers find them.
struct Layout {
  uint32_t tdef = 0, other_tdef = 0;
  jet::PageRow owned, other_owned;
  uint32_t data_page = 0;            // the table's first data page
  uint32_t slot_start = 0;           // where row 1 of that page starts
  std::vector<uint32_t> entry_leaf;  // by index: the leaf listing row 0 of data_page
  uint32_t long_leaf = 0;            // the leaf of the index on "Uzun" listing that row
  uint64_t long_value = 0;           // file offset of that row's "Uzun" bytes
  std::vector<uint8_t> swapped_leaf; // entry_leaf[0] with its first and last entries swapped
  uint64_t chain_row = 0;            // file offset of a memo chain's first long-value row
  uint32_t chain_value_page = 0;     // the data page of the row holding that memo
};

Layout layout_of(const std::filesystem::path& file) {
  Layout l;
  auto db = jet::Database::open(file.string());
  jet::TableDef def = db->table_def(db->table(kTable));
  jet::TableDef other = db->table_def(db->table("Ana"));
  l.tdef = def.page;
  l.other_tdef = other.page;
  l.owned = def.owned_pages;
  l.other_owned = other.owned_pages;
  l.data_page = jet::read_usage_map(db->cache(), def.owned_pages).at(0);
  jet::Page page = db->cache().page(l.data_page);
  l.slot_start = jet::read_slot(page, db->cache().format(), 1).start;
  const jet::Column& uzun = def.columns.at(static_cast<size_t>(def.find_column("Uzun")));
  l.long_value = uint64_t{l.data_page} * kPage + jet::read_slot(page, db->cache().format(), 0).start + 2 + uzun.fixed_offset;
  for (const jet::RealIndex& index : def.real_indexes) {
    jet::IndexTree tree =
        jet::read_index([&](uint32_t n) { return db->cache().page(n); }, db->cache().format(), def.page, index.root_page);
    for (const auto& [number, p] : tree.pages)
      for (const jet::IndexEntry& e : p.entries)
        if (p.leaf && e.row == jet::RowId{l.data_page, 0}) l.entry_leaf.push_back(number);
    if (index.columns.at(0).column_number == uzun.number) l.long_leaf = l.entry_leaf.back();
    if (l.entry_leaf.size() != 1) continue;
    jet::IndexPage leaf = tree.pages.at(l.entry_leaf[0]);
    std::swap(leaf.entries.front(), leaf.entries.back());
    l.swapped_leaf.assign(kPage, 0);
    jet::encode_index_page(leaf, db->cache().format(), def.page, l.swapped_leaf);
  }
  int memo = def.find_column("Not");
  for (jet::RowCursor rows = db->rows(def); rows.next() && l.chain_row == 0;) {
    std::span<const uint8_t> stored;
    if (memo < 0 || !rows.stored_bytes(static_cast<size_t>(memo), stored) || stored.size() < 12) continue;
    if ((jet::load_u32(stored.data()) >> 30) != 0) continue;  // inline or a single row
    uint32_t pointer = jet::load_u32(stored.data() + 4);
    jet::Page lval = db->cache().page(pointer >> 8);
    l.chain_row = uint64_t{pointer >> 8} * kPage + jet::read_slot(lval, db->cache().format(), pointer & 0xFF).start;
    l.chain_value_page = rows.row_page().number();
  }
  return l;
}

// Sets the bit of `page` in the usage map at `map`, inline or by reference.
void set_map_bit(std::vector<uint8_t>& b, jet::PageRow map, uint32_t page) {
  size_t holder = size_t{map.page} * kPage;
  uint16_t slot = get16(b, holder + 14 + 2 * map.row);
  uint16_t end = map.row == 0 ? kPage : get16(b, holder + 14 + 2 * (map.row - 1)) & 0x1FFF;
  size_t row = holder + (slot & 0x1FFF);
  if (b[row] == 0x00) {
    uint32_t bit = page - get32(b, row + 1);
    ASSERT_LT(bit, (end - (slot & 0x1FFF) - 5) * 8u) << "the inline map does not reach page " << page;
    b[row + 5 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  } else {
    const uint32_t per_page = (kPage - 4) * 8;
    uint32_t bitmap = get32(b, row + 1 + 4 * (page / per_page));
    ASSERT_NE(bitmap, 0u);
    b[size_t{bitmap} * kPage + 4 + page % per_page / 8] |= static_cast<uint8_t>(1u << (page % per_page % 8));
  }
}

struct Fault {
  const char* name;
  std::function<void(std::vector<uint8_t>&, const Layout&)> seed;
  std::function<uint32_t(const Layout&)> page;  // where the fault must be found
  const char* says;                             // part of the finding's description
  bool reference_maps = false;  // usage maps as bitmap pages, which reach every page
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      {"FreePageStillInUse", [](auto& b, const Layout& l) { set_map_bit(b, {1, 0}, l.data_page); },
       [](const Layout& l) { return l.data_page; }, "belongs to table 'Türler' but is marked free"},
      {"FreePageStillInUseByReferenceMap", [](auto& b, const Layout& l) { set_map_bit(b, {1, 0}, l.data_page); },
       [](const Layout& l) { return l.data_page; }, "belongs to table 'Türler' but is marked free", true},
      {"PageInTwoUsageMaps", [](auto& b, const Layout& l) { set_map_bit(b, l.other_owned, l.data_page); },
       [](const Layout& l) { return l.data_page; }, "is in the usage maps of both", true},
      {"DefinitionPageInUsageMap", [](auto& b, const Layout& l) { set_map_bit(b, l.owned, l.other_tdef); },
       [](const Layout& l) { return l.other_tdef; }, "is a table definition page but is in the usage map of",
       true},
      {"StaleRowCount", [](auto& b, const Layout& l) { put32(b, size_t{l.tdef} * kPage + 0x10, 61); },
       [](const Layout& l) { return l.tdef; }, "stores a row count of 61 but holds 60 rows"},
      {"IndexEntryForDeletedRow",
       [](auto& b, const Layout& l) {
         size_t slot = size_t{l.data_page} * kPage + 14;
         put16(b, slot, get16(b, slot) | 0xC000);
         put32(b, size_t{l.tdef} * kPage + 0x10, 59);
       },
       [](const Layout& l) { return l.entry_leaf.at(0); }, "an entry points to row 0 of page"},
      {"IndexEntryWithAnotherKey", [](auto& b, const Layout& l) { b[l.long_value] ^= 0x01; },
       [](const Layout& l) { return l.long_leaf; }, "the entry for row 0 of page"},
      {"IndexOutOfKeyOrder",
       [](auto& b, const Layout& l) {
         std::copy(l.swapped_leaf.begin(), l.swapped_leaf.end(), b.begin() + size_t{l.entry_leaf.at(0)} * kPage);
       },
       [](const Layout& l) { return l.entry_leaf.at(0); }, "entries are out of key order"},
      {"BrokenLongValueChain", [](auto& b, const Layout& l) { put32(b, l.chain_row, 0); },
       [](const Layout& l) { return l.chain_value_page; }, "chain ends"},
      {"OverflowPointerToMissingSlot",
       [](auto& b, const Layout& l) {
         size_t slot = size_t{l.data_page} * kPage + 14 + 2;
         put16(b, slot, get16(b, slot) | 0x4000);
         put32(b, size_t{l.data_page} * kPage + l.slot_start, l.data_page << 8 | 250);
       },
       [](const Layout& l) { return l.data_page; }, "its overflow pointer leads to row 250 of page"},
  };
  return all;
}

class SeededFault : public ::testing::TestWithParam<Fault> {};

TEST_P(SeededFault, IsFoundOnItsPage) {
  const Fault& fault = GetParam();
  ScratchDir dir;
  const std::filesystem::path file = dir.path() / "built.mdb";
  fixture::Database built = fixture::sample_database();
  built.reference_maps = fault.reference_maps;
  fixture::build(built, file);
  {
    auto db = jet::Database::open(file.string());
    ASSERT_EQ(shown(jet::integrity_faults(*db)), "") << "as built";
  }
  const Layout l = layout_of(file);
  ASSERT_NE(l.chain_row, 0u);
  ASSERT_EQ(l.entry_leaf.size(), 3u);
  ASSERT_NE(l.long_leaf, 0u);
  ASSERT_EQ(l.swapped_leaf.size(), kPage);
  std::vector<uint8_t> bytes = read_bytes(file);
  fault.seed(bytes, l);
  write_bytes(file, bytes);

  auto db = jet::Database::open(file.string());
  std::vector<jet::Finding> found = jet::integrity_faults(*db);
  const uint32_t page = fault.page(l);
  bool seen = false;
  for (const jet::Finding& f : found) seen |= f.page == page && f.description.find(fault.says) != std::string::npos;
  EXPECT_TRUE(seen) << "wanted on page " << page << ": " << fault.says << "\nfound:\n" << shown(found);
}

INSTANTIATE_TEST_SUITE_P(Faults, SeededFault, ::testing::ValuesIn(faults()),
                         [](const auto& info) { return std::string(info.param.name); });

// A table large enough to be read by several threads: a row deleted behind
// its index's and its count's back on its last data page (the last thread's
// share) is found, and the file as built is whole.
TEST(IntegrityCheck, FaultsInATableReadByThreadsAreFound) {
  ScratchDir dir;
  const std::filesystem::path file = dir.path() / "large.mdb";
  fixture::build(fixture::bench_database(5, 12000), file);
  uint32_t last = 0, tdef = 0;
  {
    auto db = jet::Database::open(file.string());
    ASSERT_EQ(shown(jet::integrity_faults(*db)), "") << "as built";
    jet::TableDef def = db->table_def(db->table("Çocuk"));
    std::vector<uint32_t> pages = jet::read_usage_map(db->cache(), def.owned_pages);
    ASSERT_GE(pages.size(), 1024u) << "the table should be read by several threads";
    last = pages.back();
    tdef = def.page;
  }
  std::vector<uint8_t> bytes = read_bytes(file);
  size_t slot = size_t{last} * kPage + 14;
  put16(bytes, slot, get16(bytes, slot) | 0xC000);
  write_bytes(file, bytes);
  auto db = jet::Database::open(file.string());
  std::string found = shown(jet::integrity_faults(*db));
  EXPECT_NE(found.find("page " + std::to_string(tdef) + ": table 'Çocuk' stores a row count of 36000 but holds 35999"),
            std::string::npos)
      << found;
  EXPECT_NE(found.find("an entry points to row 0 of page " + std::to_string(last) + ", a deleted row"),
            std::string::npos)
      << found;
}

// Built files are whole, with inline usage maps and with bitmap pages.
TEST(IntegrityCheck, BuiltFilesAreWhole) {
  for (bool reference : {false, true}) {
    ScratchDir dir;
    const std::filesystem::path file = dir.path() / "built.mdb";
    fixture::Database built = fixture::sample_database(4, 300);
    built.reference_maps = reference;
    fixture::build(built, file);
    auto db = jet::Database::open(file.string());
    EXPECT_EQ(shown(jet::check_integrity(*db)), "") << (reference ? "reference maps" : "inline maps");
  }
}

// 0 whole, 1 faults found, 2 a file that cannot be read (or a usage mistake).
TEST(IntegrityCheck, JettoolExitStatuses) {
  ScratchDir dir;
  const std::filesystem::path whole = dir.path() / "whole.mdb", broken = dir.path() / "broken.mdb";
  fixture::build(fixture::sample_database(), whole);
  std::filesystem::copy_file(whole, broken);
  const Layout l = layout_of(broken);
  std::vector<uint8_t> bytes = read_bytes(broken);
  put32(bytes, size_t{l.tdef} * kPage + 0x10, 61);
  write_bytes(broken, bytes);
  const std::filesystem::path text = dir.path() / "text.mdb";
  std::ofstream(text) << std::string(5000, 'x');

  CommandResult r = run_command({JETTOOL_PATH, "check", whole.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");
  r = run_command({JETTOOL_PATH, "check", broken.string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "page " + std::to_string(l.tdef) +
                       ": table 'Türler' stores a row count of 61 but holds 60 rows\n");
  for (const std::filesystem::path& unreadable : {dir.path() / "missing.mdb", text}) {
    r = run_command({JETTOOL_PATH, "check", unreadable.string()});
    EXPECT_EQ(r.status, 2) << unreadable;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("error 3024: ") || r.err.starts_with("error 3343: ")) << r.err;
  }
  EXPECT_EQ(run_command({JETTOOL_PATH, "check"}).status, 2);
  // Notes alone (pages Access left unused and not marked free) keep a file whole.
  if (corpus_present()) {
    r = run_command({JETTOOL_PATH, "check", (corpus_dir() / "DateTestDatabase.mdb").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with("note, page ") && r.out.ends_with("\nok\n")) << r.out;
  }
}

}  // namespace
}  // namespace jet_test
