// Index pages as Access lays them out. Access takes a page's shared prefix
// over whole entries, key then pointer, so on a page of one key value it runs
// into the row pointer and later entries keep only its last bytes. Reading
// must rebuild such entries before splitting off the pointer, and writing a
// page back must give bytes that read as the same entries in no more room.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "corpus.h"
#include "index_walk.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"

namespace jet_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

jet::Page page_from(const Bytes& bytes, uint32_t number) {
  std::shared_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
  std::memcpy(data.get(), bytes.data(), bytes.size());
  return jet::Page(std::move(data), static_cast<uint32_t>(bytes.size()), number);
}

size_t prefix_of(std::span<const uint8_t> page, const jet::Format& f) {
  return f.jet4() ? (page[f.index_prefix] | page[f.index_prefix + 1] << 8) : page[f.index_prefix];
}

// Where the last entry ends, from the entry mask: bytes past it are unused.
size_t entries_end(std::span<const uint8_t> page, const jet::Format& f) {
  size_t end = 0;
  for (size_t bit = 0; bit < size_t{f.index_mask_length} * 8; ++bit)
    if (page[f.index_mask_offset + bit / 8] & (1u << (bit % 8))) end = bit;
  return f.index_first_entry + end;
}

bool same_entries(const std::vector<jet::IndexEntry>& a, const std::vector<jet::IndexEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || !(a[i].row == b[i].row) || a[i].child != b[i].child) return false;
  return true;
}

// Every index page Access wrote, read and written back. Where Access shared a
// prefix, our page must be Access's bytes from the prefix field to the end of
// the entries (the free-space count and node marker aside); where it did not,
// ours must still read back as the same entries and take no more room. Pages
// whose prefix runs into the pointer (esadb__Kampf, asp_sample_cms__Config)
// are among the compressed ones.
TEST(IndexPages, AccessPagesWriteBackAsAccessWroteThem) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  size_t compressed = 0, into_pointer = 0;
  for (const std::string& file : corpus_files()) {
    std::unique_ptr<jet::Database> db;
    try {
      db = jet::Database::open((corpus_dir() / file).string());
    } catch (const jet::Error& e) {
      if (e.number() == jet::err::kPassword) continue;
      throw;
    }
    const jet::Format& f = db->cache().format();
    Bytes ours(f.page_size);
    for (const jet::CatalogObject& o : db->objects()) {
      if (o.kind != jet::ObjectKind::kTable && o.kind != jet::ObjectKind::kSystemTable) continue;
      jet::TableDef def = db->table_def(o);
      for (const jet::RealIndex& index : def.real_indexes) {
        auto tree = jet::read_index([&](uint32_t n) { return db->cache().page(n); }, f, def.page, index.root_page);
        for (const auto& [number, page] : tree.pages) {
          std::string where = file + " page " + std::to_string(number);
          jet::Page access = db->cache().page(number);
          std::span<const uint8_t> theirs = access.bytes();
          ASSERT_TRUE(jet::encode_index_page(page, f, def.page, ours)) << where;
          EXPECT_LE(entries_end(ours, f), entries_end(theirs, f)) << where;

          uint32_t here = number;
          auto again = jet::read_index(
              [&](uint32_t n) { return n == here ? page_from(ours, n) : db->cache().page(n); }, f, def.page, here);
          EXPECT_TRUE(same_entries(again.pages.at(here).entries, page.entries)) << where;

          size_t prefix = prefix_of(theirs, f);
          if (prefix == 0) continue;
          ++compressed;
          if (page.entries.size() > 1 && prefix > page.entries.front().key.size()) ++into_pointer;
          size_t end = entries_end(theirs, f);
          EXPECT_EQ(Bytes(ours.begin() + f.index_prefix, ours.begin() + f.index_node_marker),
                    Bytes(theirs.begin() + f.index_prefix, theirs.begin() + f.index_node_marker))
              << where << ": prefix";
          EXPECT_EQ(Bytes(ours.begin() + f.index_mask_offset, ours.begin() + end),
                    Bytes(theirs.begin() + f.index_mask_offset, theirs.begin() + end))
              << where << ": mask and entries";
        }
      }
    }
  }
  EXPECT_GT(compressed, 0u);
  EXPECT_GT(into_pointer, 0u) << "the corpus should hold pages whose prefix runs into the pointer";
}

// Small pages laid out as Access lays them: the first entry whole, later ones
// without the first `prefix` bytes of their whole entry.
struct PageCase {
  const char* name;
  jet::Version version;
  bool leaf;
  size_t prefix;
  std::vector<std::string> stored;  // entry bytes as stored, in hex
  uint32_t tail;
  // What the entries read as: key in hex, row page, row, child page. None
  // when the page is damaged and reading it must be error 3049.
  std::optional<std::vector<std::tuple<std::string, uint32_t, uint16_t, uint32_t>>> entries;
};

constexpr uint32_t kTdef = 2, kPage = 9;

const PageCase kPages[] = {
    // A Jet 3 Integer key 7F 80 00 on every entry: the prefix takes two of
    // the three data-page bytes, later entries keep the last one and the row.
    {"Jet3LeafOneKey", jet::Version::kJet3, true, 5, {"7f800000003900", "3901", "3a02"}, 0,
     {{{"7f8000", 0x39, 0, 0}, {"7f8000", 0x39, 1, 0}, {"7f8000", 0x3a, 2, 0}}}},
    // A Jet 4 Long key of five bytes, entries two bytes each.
    {"Jet4LeafOneKey", jet::Version::kJet4, true, 7, {"7f8000000000001d00", "1d01", "1e00"}, 0,
     {{{"7f80000000", 0x1d, 0, 0}, {"7f80000000", 0x1d, 1, 0}, {"7f80000000", 0x1e, 0, 0}}}},
    // An index of NULLs: a one-byte key and the prefix deep in the pointer.
    {"Jet4LeafAllNull", jet::Version::kJet4, true, 3, {"0000001d00", "1d01", "1e05"}, 0,
     {{{"00", 0x1d, 0, 0}, {"00", 0x1d, 1, 0}, {"00", 0x1e, 5, 0}}}},
    // Node entries copy their children's last entries: with one key value
    // above several leaves the prefix runs into the row pointer too.
    {"Jet4NodeOneKey", jet::Version::kJet4, false, 7, {"7f8000000000001d0900000040", "1e0300000041"}, 0x42,
     {{{"7f80000000", 0x1d, 9, 0x40}, {"7f80000000", 0x1e, 3, 0x41}}}},
    {"Jet3NodeOneKey", jet::Version::kJet3, false, 5, {"7f8000000039070000001a", "3a010000001b"}, 0x1c,
     {{{"7f8000", 0x39, 7, 0x1a}, {"7f8000", 0x3a, 1, 0x1b}}}},
    // Only the first entry's bytes can be shared.
    {"PrefixLongerThanFirstEntry", jet::Version::kJet4, true, 10, {"7f8000000000001d00", "01"}, 0, std::nullopt},
    // Rebuilt, an entry must still hold a whole pointer.
    {"EntryShorterThanPointer", jet::Version::kJet3, true, 1, {"7f800000003900", "39"}, 0, std::nullopt},
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class IndexPageLayout : public ::testing::TestWithParam<PageCase> {};

TEST_P(IndexPageLayout, ReadsAndWritesAsAccessLaysOut) {
  const PageCase& c = GetParam();
  const jet::Format& f = jet::Format::of(c.version);
  Bytes page(f.page_size, 0);
  page[0] = c.leaf ? 0x04 : 0x03;
  page[1] = 0x01;
  page[4] = kTdef;
  page[f.index_tail] = static_cast<uint8_t>(c.tail);
  page[f.index_prefix] = static_cast<uint8_t>(c.prefix);
  page[f.index_node_marker] = c.leaf ? 0 : 1;
  size_t at = 0;
  for (const std::string& s : c.stored) {
    Bytes b = hex(s);
    std::memcpy(&page[f.index_first_entry + at], b.data(), b.size());
    at += b.size();
    page[f.index_mask_offset + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
  uint16_t free_space = static_cast<uint16_t>(f.page_size - f.index_first_entry - at);
  std::memcpy(&page[2], &free_space, 2);

  // Children are empty leaves of the same table.
  Bytes empty_leaf(f.page_size, 0);
  empty_leaf[0] = 0x04;
  empty_leaf[1] = 0x01;
  empty_leaf[4] = kTdef;
  auto page_of = [&](uint32_t n) { return page_from(n == kPage ? page : empty_leaf, n); };

  // A walk that keeps only the pages (as emptying an index does) checks the
  // leaves alike.
  auto walk_pages = [&] {
    size_t pages = 0;
    for (jet::IndexScan scan(page_of, f, kTdef, kPage, false); scan.next_page();) ++pages;
    return pages;
  };
  if (!c.entries) {
    for (int pages_only = 0; pages_only < 2; ++pages_only) {
      try {
        if (pages_only) {
          walk_pages();
        } else {
          jet::read_index(page_of, f, kTdef, kPage);
        }
        ADD_FAILURE() << "a damaged page was read" << (pages_only ? " by a walk of its pages" : "");
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kDamaged) << e.description();
      }
    }
    return;
  }
  EXPECT_EQ(walk_pages(), 1 + (c.leaf ? 0 : c.entries->size() + (c.tail ? 1 : 0)));  // the page and its children
  jet::IndexTree tree = jet::read_index(page_of, f, kTdef, kPage);
  const jet::IndexPage& read = tree.pages.at(kPage);
  ASSERT_EQ(read.entries.size(), c.entries->size());
  for (size_t i = 0; i < read.entries.size(); ++i) {
    auto [key, row_page, row, child] = (*c.entries)[i];
    Bytes k = hex(key);
    EXPECT_EQ(read.entries[i].key, std::string(k.begin(), k.end())) << "entry " << i;
    EXPECT_EQ(read.entries[i].row, (jet::RowId{row_page, row})) << "entry " << i;
    EXPECT_EQ(read.entries[i].child, child) << "entry " << i;
  }

  // Written back, the page chooses the same prefix and so the same bytes.
  Bytes written(f.page_size);
  ASSERT_TRUE(jet::encode_index_page(read, f, kTdef, written));
  EXPECT_EQ(written, page);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndexPageLayout, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages we lay out ourselves read back as the entries they were given, with
// the prefix bounded by what the page can record.
struct WriteCase {
  const char* name;
  jet::Version version;
  std::vector<jet::IndexEntry> entries;
  size_t prefix;
};

const WriteCase kWrites[] = {
    // A Jet 3 page records at most 255 shared bytes.
    {"Jet3PrefixAtMost255", jet::Version::kJet3,
     {{std::string(300, '\x41') + "B", {0x10, 1}, 0}, {std::string(300, '\x41') + "C", {0x10, 2}, 0}}, 255},
    {"Jet4LongPrefix", jet::Version::kJet4,
     {{std::string(300, '\x41') + "B", {0x10, 1}, 0}, {std::string(300, '\x41') + "C", {0x10, 2}, 0}}, 300},
    // A later entry whose bytes all lie within the first keeps one of its own:
    // an entry of no bytes has no end mark.
    {"LaterEntryInsideFirst", jet::Version::kJet4,
     {{"\x7f\x41\x42", {0x10, 1}, 0}, {"\x7f\x41", {0x420000, 0x10}, 0}}, 5},
    {"OneEntryNoPrefix", jet::Version::kJet4, {{"\x7f\x41", {0x10, 1}, 0}}, 0},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IndexPageWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IndexPageWrite, ReadsBackWhatWasWritten) {
  const WriteCase& c = GetParam();
  const jet::Format& f = jet::Format::of(c.version);
  jet::IndexPage page;
  page.number = kPage;
  page.entries = c.entries;
  Bytes bytes(f.page_size);
  ASSERT_TRUE(jet::encode_index_page(page, f, kTdef, bytes));
  EXPECT_EQ(prefix_of(bytes, f), c.prefix);
  jet::IndexTree tree = jet::read_index([&](uint32_t n) { return page_from(bytes, n); }, f, kTdef, kPage);
  EXPECT_TRUE(same_entries(tree.pages.at(kPage).entries, c.entries));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndexPageWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// The walk that checks indexes against rows reads the files with such pages
// as Access left them, and finds every index in step with its rows.
TEST(IndexPages, WalkFindsAccessIndexesInStep) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  for (const char* file : {"esadb__Kampf.mdb", "asp_sample_cms__Config.mdb"})
    for (const std::string& problem : index_problems(corpus_dir() / file)) ADD_FAILURE() << file << ": " << problem;
}

}  // namespace
}  // namespace jet_test
