// The built jettool binary: its output for one table, checked against the
// golden, and its error report on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Outcome run_jettool(const std::vector<std::string>& args) {
  ScratchDir dir;
  std::string command = quoted(JETTOOL_PATH);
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

}  // namespace
}  // namespace jet_test
