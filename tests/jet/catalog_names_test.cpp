// Catalog names that other tools can write but Access never would: two tables
// whose names differ only in letter case, and names holding control
// characters. The copies are made by rewriting the name bytes of one catalog
// row (same length, so nothing else in the file moves).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "engine/ado_connection.h"
#include "engine/connection_string.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/format.h"
#include "row_bytes.h"
#include "shell_text.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

// The ways the catalog may store an ASCII name: one byte a character (Jet 3),
// Jet 4's compressed form (FF FE, then one byte a character) or UTF-16LE.
std::vector<std::string> encodings(jet::Version version, const std::string& name) {
  if (version == jet::Version::kJet3) return {name};
  std::string wide;
  for (char c : name) wide += std::string{c, '\0'};
  return {"\xFF\xFE" + name, wide};
}

// The bytes that stand for `to` where `found` (one of encodings(from)) stood.
std::string encoded_like(const std::string& found, const std::string& from, const std::string& to) {
  if (found.size() == from.size()) return to;
  if (found.size() == 2 + from.size()) return "\xFF\xFE" + to;
  std::string wide;
  for (char c : to) wide += std::string{c, '\0'};
  return wide;
}

// A copy of the corpus file in which the catalog row of the object `from` is
// renamed `to` (same length, ASCII, no NUL in Jet 4).
fs::path renamed_copy(const fs::path& dir, const std::string& file, const std::string& from, const std::string& to) {
  const fs::path source = corpus_dir() / file;
  std::vector<uint8_t> bytes = read_bytes(source);
  {
    auto db = jet::Database::open(source.string());
    const jet::Format& format = jet::Format::of(db->version());
    jet::TableDef catalog = db->table_def(db->table("MSysObjects", true));
    size_t name_column = 0;
    while (catalog.columns.at(name_column).name != "Name") ++name_column;
    jet::RowCursor rows = db->rows(catalog);
    while (rows.next()) {
      if (rows.value(name_column).bytes != from) continue;
      for (const std::string& found : encodings(db->version(), from)) {
        if (!replace_in_row(bytes, format, rows.id(), found, encoded_like(found, from, to))) continue;
        fs::path copy = dir / file;
        write_bytes(copy, bytes);
        return copy;
      }
      throw std::runtime_error("the catalog row of " + from + " does not hold its name as expected");
    }
  }
  throw std::runtime_error(file + " has no catalog object " + from);
}

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome run_jettool(const std::vector<std::string>& args) {
  ScratchDir dir;
  std::string command = quoted(JETTOOL_PATH);
  for (const std::string& a : args) command += " " + quoted(a);
  command += " >/dev/null 2>" + quoted((dir.path() / "err").string());
  int raw = std::system(command.c_str());
  std::ifstream in(dir.path() / "err", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

nlohmann::json golden(const std::string& file) {
  std::ifstream in(corpus_dir() / fs::path(file).replace_extension(".json"));
  return nlohmann::json::parse(in);
}

// Rows of every user table of the golden, by name.
std::map<std::string, int64_t> golden_counts(const std::string& file) {
  std::map<std::string, int64_t> counts;
  const nlohmann::json dump = golden(file);
  for (const auto& t : dump.at("tables")) counts[t.at("name").get<std::string>()] = t.at("row_count").get<int64_t>();
  return counts;
}

std::map<std::string, int64_t> row_counts(const fs::path& file) {
  std::map<std::string, int64_t> counts;
  auto db = jet::Database::open(file.string());
  for (const jet::CatalogObject* t : db->tables()) {
    jet::TableDef def = db->table_def(*t);
    jet::RowCursor rows = db->rows(def);
    int64_t n = 0;
    while (rows.next()) ++n;
    counts[t->name] = n;
  }
  return counts;
}

// In these files Table2 is the parent of Table1 under a cascading delete; the
// copy renames Table1 to TABLE2, so the two names differ only in letter case.
constexpr const char* kFiles[] = {"indexTestV1997.mdb", "indexTestV2000.mdb"};

class CaseTwins : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(corpus_dir() / GetParam())) GTEST_SKIP() << "corpus file " << GetParam() << " is absent";
    copy_ = renamed_copy(dir_.path(), GetParam(), "Table1", "TABLE2");
  }
  ScratchDir dir_;
  fs::path copy_;
};

TEST_P(CaseTwins, AnExactNameFindsItsOwnTable) {
  auto original = jet::Database::open((corpus_dir() / GetParam()).string());
  auto db = jet::Database::open(copy_.string());
  EXPECT_EQ(db->table("TABLE2").tdef_page, original->table("Table1").tdef_page);
  EXPECT_EQ(db->table("Table2").tdef_page, original->table("Table2").tdef_page);
  // Without an exact match the unique case-insensitive one still applies.
  EXPECT_EQ(db->table("TABLE3").tdef_page, original->table("Table3").tdef_page);
}

// The field list of a clicked table names that table's columns only, not its
// twin's: the schema's table restriction prefers the exact spelling too.
TEST_P(CaseTwins, FieldListOfATwinHasOnlyItsOwnColumns) {
  auto original = jet::Database::open((corpus_dir() / GetParam()).string());
  engine::ado::Connection cn;
  cn.ConnectionString = engine::build_connection_string(copy_.string());
  cn.Open();
  for (const auto& [asked, spelt_in_original] : {std::pair{"TABLE2", "Table1"}, std::pair{"Table2", "Table2"}}) {
    engine::ado::Recordset rs =
        cn.OpenSchema(engine::ado::adSchemaColumns, {std::nullopt, std::nullopt, std::string(asked), std::nullopt});
    std::vector<std::string> listed;
    for (; !rs.Eof(); rs.MoveNext()) {
      EXPECT_EQ(rs.Fields("TABLE_NAME").Value(), asked);
      listed.push_back(rs.Fields("COLUMN_NAME").Value());
    }
    std::vector<std::string> expected;
    const jet::TableDef def = original->table_def(original->table(spelt_in_original));
    for (const auto& column : def.columns) expected.push_back(column.name);
    EXPECT_EQ(listed, expected) << asked;
  }
}

TEST_P(CaseTwins, ANameMatchingBothOnlyWithCaseIgnoredIsAmbiguous) {
  auto db = jet::Database::open(copy_.string());
  for (const char* name : {"table2", "TaBlE2"}) {
    try {
      db->table(name);
      ADD_FAILURE() << name << " was taken for one of the two tables";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kNoSuchObject);
      EXPECT_NE(e.description().find("ambiguous"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("'Table2'"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("'TABLE2'"), std::string::npos) << e.description();
    }
  }
}

// jettool empties the table spelt exactly as asked; the row counts left are
// checked against the golden of the unchanged file.
TEST_P(CaseTwins, JettoolEmptiesTheTableSpeltExactly) {
  const std::map<std::string, int64_t> golden = golden_counts(GetParam());
  struct Case {
    const char* asked;
    std::map<std::string, int64_t> expected;
  } cases[] = {
      // TABLE2 (the old Table1) is a child only: it alone loses its rows.
      {"TABLE2", {{"TABLE2", 0}, {"Table2", golden.at("Table2")}, {"Table3", golden.at("Table3")}}},
      // Table2 cascades into its child, which the copy calls TABLE2.
      {"Table2", {{"TABLE2", 0}, {"Table2", 0}, {"Table3", golden.at("Table3")}}},
  };
  ASSERT_GT(golden.at("Table1"), 0);
  ASSERT_GT(golden.at("Table2"), 0);
  for (const Case& c : cases) {
    ScratchDir dir;
    const fs::path copy = dir.path() / "copy.mdb";
    fs::copy_file(copy_, copy);
    const Outcome outcome = run_jettool({"empty", copy.string(), c.asked});
    EXPECT_EQ(outcome.status, 0) << c.asked << ": " << outcome.err;
    EXPECT_EQ(row_counts(copy), c.expected) << "after emptying " << c.asked;
  }
}

TEST_P(CaseTwins, JettoolRefusesAnAmbiguousNameAndChangesNothing) {
  const std::vector<uint8_t> before = read_bytes(copy_);
  const Outcome outcome = run_jettool({"empty", copy_.string(), "table2"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("error 3078:"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("ambiguous"), std::string::npos) << outcome.err;
  EXPECT_EQ(read_bytes(copy_), before);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CaseTwins, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return test_name_text(fs::path(info.param).stem().string()); });

// A damaged name reaches the error description with its control characters
// escaped, through the whole path: catalog, emptying, jettool's report.
struct ControlName {
  const char* file;
  std::string from, to;  // the catalog rename
  std::string asked;     // the table jettool is asked to empty (refused: 3200)
  std::string expected;  // in the description
};

TEST(DamagedName, ReachesTheErrorReportWithControlCharactersEscaped) {
  const ControlName cases[] = {
      // The child that blocks the emptying is named with a NUL and a BEL.
      {"indexTestV1997.mdb", "Table1", std::string("Ta\0\ae1", 6), "Table3", "rows of Ta\\u0000\\u0007e1 under"},
      // The table asked for is named with ESC and BEL.
      {"indexTestV2000.mdb", "Table3", "Ta\x1B\ae3", "Ta\x1B\ae3", "Rows of Ta\\u001B\\u0007e3 are"},
  };
  for (const ControlName& c : cases) {
    if (!fs::exists(corpus_dir() / c.file)) GTEST_SKIP() << "corpus file " << c.file << " is absent";
    ScratchDir dir;
    const fs::path copy = renamed_copy(dir.path(), c.file, c.from, c.to);
    const Outcome outcome = run_jettool({"empty", copy.string(), c.asked});
    EXPECT_EQ(outcome.status, 1) << c.file;
    EXPECT_NE(outcome.err.find("error 3200:"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.expected), std::string::npos) << outcome.err;
    ASSERT_FALSE(outcome.err.empty());
    for (size_t i = 0; i + 1 < outcome.err.size(); ++i)
      EXPECT_GE(static_cast<unsigned char>(outcome.err[i]), 0x20) << c.file << ": control byte at " << i;
  }
}

}  // namespace
}  // namespace jet_test
