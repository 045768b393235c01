// The facts an error carries besides its number and description (file, table,
// page), which the window uses to word the error in the user's language.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "corpus.h"
#include "jet/database.h"
#include "jet/error.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using jet::Database;
using jet::Error;
namespace err = jet::err;

struct FactsCase {
  std::string name;
  // Makes the file to open in `dir` and returns its path.
  std::function<fs::path(const fs::path& dir)> file;
  std::string table;  // looked up after the open when not empty
  int number;
  bool names_file;
  std::optional<uint32_t> page;
};

void PrintTo(const FactsCase& c, std::ostream* out) { *out << c.name; }

fs::path corpus(const char* name) { return corpus_dir() / name; }

fs::path copy_with(const fs::path& dir, const char* source, size_t offset, uint8_t byte) {
  std::vector<uint8_t> bytes = read_bytes(corpus(source));
  bytes.at(offset) = byte;
  write_bytes(dir / "copy.mdb", bytes);
  return dir / "copy.mdb";
}

std::vector<FactsCase> cases() {
  return {
      {"Missing", [](const fs::path& d) { return d / "yok" / "olmayan.mdb"; }, "", err::kFileNotFound, true, {}},
      {"NotADatabase", [](const fs::path&) { return corpus("jk-types.json"); }, "", err::kNotADatabase, true, {}},
      {"TooShort",
       [](const fs::path& d) {
         write_bytes(d / "short.mdb", std::vector<uint8_t>(100, 0));
         return d / "short.mdb";
       },
       "", err::kNotADatabase, true, {}},
      {"Folder", [](const fs::path& d) { return d; }, "", err::kNotADatabase, true, {}},
      {"Password", [](const fs::path&) { return corpus("V2000_with-password.mdb"); }, "", err::kPassword, true, {}},
      {"NoSuchTable", [](const fs::path&) { return corpus("testV2000.mdb"); }, "Yok Böyle", err::kNoSuchObject, true,
       {}},
      // A file cut short: the first reference past its end names the file.
      {"Truncated",
       [](const fs::path& d) {
         std::vector<uint8_t> bytes = read_bytes(corpus("testV2000.mdb"));
         bytes.resize(20000);
         write_bytes(d / "kesik.mdb", bytes);
         return d / "kesik.mdb";
       },
       "", err::kDamaged, true, 6},
      // Page 2 of a Jet 4 file (4096-byte pages) holds the catalog's definition.
      {"DamagedCatalog", [](const fs::path& d) { return copy_with(d, "testV2000.mdb", 2 * 4096, 0x01); }, "",
       err::kDamaged, false, 2},
  };
}

class ErrorFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(ErrorFacts, NameTheFileTableAndPage) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found at " << corpus_dir();
  const FactsCase& c = GetParam();
  ScratchDir dir;
  const fs::path path = c.file(dir.path());
  try {
    auto db = Database::open(path.string());
    if (!c.table.empty()) db->table(c.table);
    FAIL() << "no error for " << path;
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), c.number) << e.description();
    EXPECT_EQ(e.file(), c.names_file ? path.string() : "") << e.description();
    EXPECT_EQ(e.table(), c.table) << e.description();
    EXPECT_EQ(e.page(), c.page) << e.description();
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ErrorFacts, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<FactsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace jet_test
