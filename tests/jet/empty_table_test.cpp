// Emptying every table of every corpus database, on a copy, must do what
// EMPTY-EXPECT.json says, as three independent readers see it: our own (its
// dump against the goldens), mdbtools and mdb-reader. The index entries must
// still match the rows, and a refused emptying must change no byte.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "index_walk.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "oracles.h"

namespace jet_test {
namespace {

using nlohmann::json;

struct Case {
  std::string file, table;
  json expect;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.file << " " << c.table; }

std::vector<Case> cases() {
  std::vector<Case> out;
  if (!corpus_present()) {
    out.push_back(Case{"", "", json::object()});
    return out;
  }
  std::ifstream in(corpus_dir() / "EMPTY-EXPECT.json");
  json all = json::parse(in);
  for (auto& [file, tables] : all.items())
    for (auto& [table, expect] : tables.items()) out.push_back({file, table, expect});
  return out;
}

json dump_of(const std::filesystem::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  return json::parse(out.str());
}

const json* table_in(const json& dump, const std::string& name) {
  for (const json& t : dump.at("tables"))
    if (t.at("name") == name) return &t;
  return nullptr;
}

// The rows a child keeps must be golden rows, in their order.
bool is_subsequence(const json& kept, const json& all) {
  size_t at = 0;
  for (const json& row : kept) {
    while (at < all.size() && all[at] != row) ++at;
    if (at++ == all.size()) return false;
  }
  return true;
}

class EmptyCorpusTable : public ::testing::TestWithParam<Case> {};

TEST_P(EmptyCorpusTable, DoesWhatTheExpectationSays) {
  const Case& c = GetParam();
  if (c.file.empty()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path copy = dir.path() / c.file;
  std::filesystem::copy_file(corpus_dir() / c.file, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::vector<uint8_t> before = read_bytes(copy);

  bool refused = false;
  try {
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, c.table);
  } catch (const jet::Error& e) {
    refused = true;
    EXPECT_TRUE(e.number() == 3200 || e.number() == 3031) << e.number() << ": " << e.description();
  }
  ASSERT_EQ(refused ? "refused" : "ok", c.expect.at("result").get<std::string>());
  if (refused) {
    EXPECT_EQ(read_bytes(copy), before) << "a refused emptying changed the file";
    return;
  }
  EXPECT_FALSE(std::filesystem::exists(copy.string() + "-journal"));

  std::ifstream golden_in(std::filesystem::path(corpus_dir() / c.file).replace_extension(".json"));
  json golden = json::parse(golden_in);
  json after = dump_of(copy);
  const json& kept = c.expect.at("child_rows_left");
  std::map<std::string, size_t> mdb_reader = mdb_reader_row_counts(copy);
  for (const json& g : golden.at("tables")) {
    std::string name = g.at("name");
    const json* t = table_in(after, name);
    ASSERT_NE(t, nullptr) << name << " is gone";
    size_t want = g.at("rows").size();
    if (name == c.table) {
      want = 0;
    } else if (kept.contains(name)) {
      want = kept.at(name).get<size_t>();
      EXPECT_TRUE(is_subsequence(t->at("rows"), g.at("rows"))) << name << " keeps rows it never had";
    } else {
      EXPECT_EQ(t->at("rows"), g.at("rows")) << name << " changed";
    }
    EXPECT_EQ(t->at("rows").size(), want) << name << " (our reader)";
    EXPECT_EQ(t->at("row_count"), want) << name;
    EXPECT_EQ(mdbtools_row_count(copy, name), want) << name << " (mdbtools)";
    EXPECT_EQ(mdb_reader[name], want) << name << " (mdb-reader)";
  }
  for (const std::string& problem : new_problems(copy, corpus_dir() / c.file)) ADD_FAILURE() << problem;

  // No byte of the emptied table is left in the data and long-value pages the
  // emptying rewrote: below the slot table such a page holds only zeros, its
  // free space included (Access leaves old copies of rows and memo text there).
  std::vector<uint8_t> now = read_bytes(copy);
  auto db = jet::Database::open(copy.string());
  const jet::Format& f = db->cache().format();
  uint32_t owner = db->table(c.table).tdef_page;
  for (size_t at = 0; at + f.page_size <= now.size(); at += f.page_size) {
    uint32_t number = static_cast<uint32_t>(at / f.page_size);
    if (std::equal(now.begin() + at, now.begin() + at + f.page_size, before.begin() + at)) continue;
    jet::Page page = db->cache().page(number);
    if (page.type() != 0x01 || jet::load_u32(page.data() + 4) != owner) continue;
    uint32_t table_end = f.data_row_table + 2u * jet::load_u16(page.data() + f.data_row_count);
    size_t nonzero = std::count_if(page.data() + std::min(table_end, f.page_size), page.data() + f.page_size,
                                   [](uint8_t b) { return b != 0; });
    EXPECT_EQ(nonzero, 0u) << "page " << number << " of " << c.table << " keeps old bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EmptyCorpusTable, ::testing::ValuesIn(cases()),
                         names_of(cases(), [](const Case& c) { return corpus_table_name(c.file, c.table); }));

}  // namespace
}  // namespace jet_test
