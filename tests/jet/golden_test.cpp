// Every database of the corpus, dumped by jettool's own dump code, must equal
// its golden (made by independent readers of the format) as a JSON value.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus.h"
#include "dump.h"
#include "golden_diff.h"
#include "jet/error.h"

namespace jet_test {
namespace {

using nlohmann::json;

class GoldenDump : public ::testing::TestWithParam<std::string> {};

json read_golden(const std::filesystem::path& mdb) {
  std::ifstream in(std::filesystem::path(mdb).replace_extension(".json"));
  if (!in) throw std::runtime_error("no golden beside " + mdb.string());
  return json::parse(in);
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "  " + line + "\n";
  return out;
}

TEST_P(GoldenDump, MatchesGolden) {
  if (GetParam().empty()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  std::filesystem::path file = corpus_dir() / GetParam();
  json golden = read_golden(file);
  std::ostringstream out;
  if (golden.at("password_protected").get<bool>()) {
    try {
      jettool::dump(file.string(), out);
      FAIL() << "a database with a password or encryption was read";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3031) << e.description();
    }
    return;
  }
  try {
    jettool::dump(file.string(), out);
  } catch (const jet::Error& e) {
    FAIL() << "error " << e.number() << ": " << e.description();
  }
  json actual = json::parse(out.str());
  std::vector<std::string> differences = golden_differences(golden, actual);
  EXPECT_TRUE(differences.empty()) << GetParam() << " differs from its golden:\n" << join(differences);
}

std::vector<std::string> files_or_placeholder(std::vector<std::string> files) {
  if (files.empty()) files.push_back("");  // one test that says why it skipped
  return files;
}

std::string test_name_of(const std::string& file) {
  return file.empty() ? std::string("NoCorpus") : test_name_text(std::filesystem::path(file).stem().string());
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenDump, ::testing::ValuesIn(files_or_placeholder(corpus_files())),
                         names_of(files_or_placeholder(corpus_files()), test_name_of));
// The Access 2007+ files; the encrypted one's golden is its decrypted
// content, so for it the refusal is what is checked.
INSTANTIATE_TEST_SUITE_P(AceCorpus, GoldenDump, ::testing::ValuesIn(files_or_placeholder(ace_corpus_files())),
                         names_of(files_or_placeholder(ace_corpus_files()), test_name_of));

}  // namespace
}  // namespace jet_test
