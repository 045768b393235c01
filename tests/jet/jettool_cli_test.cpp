// The built jettool binary: its output for one table, checked against the
// golden, and its error report on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "fixture_builder.h"
#include "shell_text.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs jettool in `folder` (the current one when empty).
Outcome run_jettool(const std::vector<std::string>& args, const fs::path& folder = {}) {
  ScratchDir dir;
  std::string command = folder.empty() ? std::string() : "cd " + quoted(folder.string()) + " && ";
  command += quoted(JETTOOL_PATH);
  // Each piece is appended on its own: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary.
  for (const std::string& a : args) (command += ' ') += quoted(a);
  (command += " >") += quoted((dir.path() / "out").string());
  (command += " 2>") += quoted((dir.path() / "err").string());
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir.path() / "out"), slurp(dir.path() / "err")};
}

// The rows of a golden table of integer and text columns, written as jettool writes them.
std::string expected_rows(const nlohmann::json& table) {
  std::string text;
  for (const auto& column : table.at("columns")) text += column.at("name").get<std::string>() + "\t";
  text.back() = '\n';
  for (const auto& row : table.at("rows")) {
    for (const auto& v : row) text += (v.is_string() ? v.get<std::string>() : v.dump()) + "\t";
    text.back() = '\n';
  }
  return text;
}

TEST(Jettool, RowsOfATablePrintsItsRowsAsTabSeparatedText) {
  fs::path file = corpus_dir() / "V2000_no-password.mdb";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus file " << file << " is absent";
  nlohmann::json golden = nlohmann::json::parse(slurp(fs::path(file).replace_extension(".json")));
  Outcome run = run_jettool({"rows", file.string(), "Table1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected_rows(golden.at("tables").at(0)));
  EXPECT_EQ(run.err, "");

  Outcome limited = run_jettool({"rows", file.string(), "table1", "--limit", "1", "--no-header"});
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, "1\tOne\n");
}

TEST(Jettool, ReportsErrorsOnStandardErrorWithTheirNumber) {
  ScratchDir dir;
  Outcome missing = run_jettool({"tables", (dir.path() / "missing.mdb").string()});
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("error 3024: ", 0), 0u) << missing.err;

  fs::path file = corpus_dir() / "V2000_no-password.mdb";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus file " << file << " is absent";
  Outcome no_table = run_jettool({"rows", file.string(), "NoSuchTable"});
  EXPECT_NE(no_table.status, 0);
  EXPECT_EQ(no_table.err.rfind("error 3078: ", 0), 0u) << no_table.err;
}

TEST(Jettool, RefusesAMistakenCommandLineWithUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"tables"}, {"rows", "f", "t", "--limit", "x"}}) {
    Outcome run = run_jettool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
}

// "--" ends the options: a file and a table both named "--help" are given
// after it, options before it still count, and without it "--help" is an
// option (the usage).
TEST(Jettool, TakesNamesThatLookLikeOptionsAfterADoubleDash) {
  ScratchDir dir;
  fixture::Database db;
  fixture::Table table;
  table.name = "--help";
  table.columns = {{"--limit", fixture::Type::kLong}};
  table.row_count = 2;
  table.row = [](uint64_t n, fixture::Row& row) { row = {fixture::Value::of(static_cast<int64_t>(n) + 7)}; };
  db.tables.push_back(std::move(table));
  fixture::build(db, dir.path() / "--help");

  Outcome tables = run_jettool({"tables", "--", "--help"}, dir.path());
  EXPECT_EQ(tables.status, 0) << tables.err;
  EXPECT_EQ(tables.out, "--help\n");
  Outcome rows = run_jettool({"rows", "--limit", "1", "--", "--help", "--help"}, dir.path());
  EXPECT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(rows.out, "--limit\n7\n");
  Outcome columns = run_jettool({"columns", "--", "--help", "--help"}, dir.path());
  EXPECT_EQ(columns.status, 0) << columns.err;
  EXPECT_EQ(columns.out.rfind("name\t", 0), 0u) << columns.out;

  Outcome usage = run_jettool({"tables", "--help"}, dir.path());
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage:"), std::string::npos);
  Outcome too_many = run_jettool({"tables", "--", "--help", "--"}, dir.path());
  EXPECT_EQ(too_many.status, 2) << "a second \"--\" is a name, and one too many";
}

}  // namespace
}  // namespace jet_test
