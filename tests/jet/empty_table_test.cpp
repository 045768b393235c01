// Emptying every table of every corpus database (Jet and ACE), on a copy,
// must do what EMPTY-EXPECT.json says, as three independent readers see it:
// our own (its dump against the goldens), mdbtools and mdb-reader. The index
// entries must still match the rows, the hidden flat tables of complex
// columns must lose the rows the expectation counts and keep no orphan, and
// a refused emptying must change no byte.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "flat_tables.h"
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
  std::string file;  // relative to the corpus folder: "NAME.mdb" or "ace/NAME.accdb"
  std::string table;
  json expect;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.file << " " << c.table; }

void add_cases(const std::filesystem::path& expectations, const std::string& folder, std::vector<Case>& out) {
  if (!std::filesystem::exists(expectations)) return;
  std::ifstream in(expectations);
  json all = json::parse(in);
  for (auto& [file, tables] : all.items())
    for (auto& [table, expect] : tables.items()) out.push_back({folder + file, table, expect});
}

std::vector<Case> cases() {
  std::vector<Case> out;
  if (!corpus_present()) {
    out.push_back(Case{"", "", json::object()});
    return out;
  }
  add_cases(corpus_dir() / "EMPTY-EXPECT.json", "", out);
  add_cases(corpus_dir() / "ace" / "EMPTY-EXPECT.json", "ace/", out);
  return out;
}

bool is_ace(const Case& c) { return c.file.starts_with("ace/"); }

// mdb-reader fails on multi-value and version-history columns; a table with
// one is the only kind it may fail to read.
bool mdb_reader_cannot_read(const json& golden_table) {
  for (const json& c : golden_table.at("columns")) {
    std::string kind = c.value("complex", "");
    if (kind == "multi_value" || kind == "version_history") return true;
  }
  return false;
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

// The flat tables lose exactly the rows of the deleted rows, as our reader,
// mdbtools and mdb-reader count them; their stored counts follow, and no row
// of any flat table is left without its owning row.
void check_flat_tables(const Case& c, const std::filesystem::path& original, const std::filesystem::path& copy,
                       std::map<std::string, std::optional<size_t>>& mdb_reader) {
  std::map<std::string, FlatCount> before = flat_table_counts(original), after = flat_table_counts(copy);
  json deleted = c.expect.value("flat_rows_deleted", json::object());
  for (auto& [name, count] : deleted.items())
    EXPECT_TRUE(before.count(name)) << name << " is not a flat table we know";
  for (const auto& [name, now] : after) {
    size_t was = before.at(name).rows;
    EXPECT_EQ(was - now.rows, deleted.value(name, size_t{0})) << name << " (our reader)";
    if (was == now.rows) continue;
    EXPECT_EQ(now.stored, now.rows) << name << " stored row count";
    EXPECT_EQ(mdbtools_row_count(copy, name), now.rows) << name << " (mdbtools)";
    EXPECT_EQ(mdb_reader[name], std::optional<size_t>(now.rows)) << name << " (mdb-reader)";
  }
  for (const std::string& problem : orphan_flat_rows(copy)) ADD_FAILURE() << problem;
}

class EmptyCorpusTable : public ::testing::TestWithParam<Case> {};

TEST_P(EmptyCorpusTable, DoesWhatTheExpectationSays) {
  const Case& c = GetParam();
  if (c.file.empty()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  std::filesystem::path copy = dir.path() / std::filesystem::path(c.file).filename();
  writable_copy(corpus_dir() / c.file, copy);
  std::vector<uint8_t> before = read_bytes(copy);

  // A password-protected or encrypted database is refused as a whole (3031),
  // any other refusal is a relationship's (3200).
  std::filesystem::path original = corpus_dir() / c.file;
  std::ifstream golden_in(std::filesystem::path(original).replace_extension(".json"));
  json golden = json::parse(golden_in);
  int refusal = golden.value("password_protected", false) ? 3031 : 3200;
  bool refused = false;
  try {
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, c.table);
  } catch (const jet::Error& e) {
    refused = true;
    EXPECT_EQ(e.number(), refusal) << e.description();
  }
  ASSERT_EQ(refused ? "refused" : "ok", c.expect.at("result").get<std::string>());
  if (refused) {
    EXPECT_EQ(read_bytes(copy), before) << "a refused emptying changed the file";
    return;
  }
  EXPECT_FALSE(std::filesystem::exists(copy.string() + "-journal"));

  json after = dump_of(copy);
  const json& kept = c.expect.at("child_rows_left");
  const json& emptied = c.expect.at("emptied");
  std::map<std::string, std::optional<size_t>> mdb_reader = mdb_reader_table_counts(copy);
  std::optional<std::map<std::string, std::optional<size_t>>> mdb_reader_before;
  for (const json& g : golden.at("tables")) {
    std::string name = g.at("name");
    const json* t = table_in(after, name);
    ASSERT_NE(t, nullptr) << name << " is gone";
    size_t want = g.at("rows").size();
    bool touched = std::find(emptied.begin(), emptied.end(), name) != emptied.end();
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
    // A table the emptying did not touch may keep rows flagged 0x8000 alone,
    // which the oracles list as live: it must read as it did before.
    size_t mdbtools = mdbtools_row_count(copy, name);
    if (!touched && mdbtools != want) EXPECT_EQ(mdbtools, mdbtools_row_count(original, name)) << name << " (mdbtools)";
    else EXPECT_EQ(mdbtools, want) << name << " (mdbtools)";
    std::optional<size_t> reader = mdb_reader[name];
    if (!reader) {
      EXPECT_TRUE(mdb_reader_cannot_read(g)) << name << ": mdb-reader cannot read it";
    } else if (!touched && *reader != want) {
      if (!mdb_reader_before) mdb_reader_before = mdb_reader_table_counts(original);
      EXPECT_EQ(reader, (*mdb_reader_before)[name]) << name << " (mdb-reader)";
    } else {
      EXPECT_EQ(*reader, want) << name << " (mdb-reader)";
    }
  }
  if (is_ace(c)) check_flat_tables(c, original, copy, mdb_reader);
  // Problems the original file has already (a stale stored row count) are
  // not the emptying's.
  for (const std::string& problem : new_problems(copy, original)) ADD_FAILURE() << problem;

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
                         names_of(cases(), [](const Case& c) {
                           return (is_ace(c) ? "ace_" : "") + corpus_table_name(c.file, c.table);
                         }));

}  // namespace
}  // namespace jet_test
