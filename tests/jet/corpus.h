// Access to the real-file corpus for the tests, and scratch folders for the
// damaged copies made from it. The corpus itself is only ever read.
#pragma once

#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_dir.h"

namespace jet_test {

// The corpus folder the build was configured with (MDB_CORPUS_DIR).
std::filesystem::path corpus_dir();
bool corpus_present();
// File names of every *.mdb in the corpus, sorted; empty when it is absent.
std::vector<std::string> corpus_files();
// Paths relative to corpus_dir() of every *.accdb of its ace/ folder
// ("ace/NAME.accdb"), sorted; empty when it is absent.
std::vector<std::string> ace_corpus_files();

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Copies `from` to `to` (replacing it), writable by its owner whatever the
// source's mode: the corpus is read-only, the tests' copies are written.
void writable_copy(const std::filesystem::path& from, const std::filesystem::path& to);
// A writable copy of the corpus file `file` in `dir`, under the same name.
std::filesystem::path writable_copy(const test_support::ScratchDir& dir, const std::string& file);

using test_support::ScratchDir;

// Opens the database and reads every table (ordinary and system) and every
// value of every row, and the relationships. Lets jet::Error through.
void read_everything(const std::filesystem::path& file);
// The same for a file held in memory.
void read_everything(std::vector<uint8_t> bytes);

// Names of parameterised tests that a person can read in `ctest -N`: letters
// folded to ASCII by ICU's transliteration (ş→s, ı→i, İ→I, Ελ→El), every other
// character that is not an ASCII letter or digit written '_'. The same under
// every process locale.
std::string test_name_text(std::string_view utf8);
// The name of a test over one table of a corpus file: "jk_wide_Genis_Tablo"
// for the table "Geniş Tablo" of jk-wide.mdb.
std::string corpus_table_name(std::string_view file, std::string_view table);

// A name generator for INSTANTIATE_TEST_SUITE_P: the names given, in the order
// gtest numbers the parameters, with repeats made unique by a suffix (_2, _3).
class IndexedNames {
 public:
  explicit IndexedNames(std::vector<std::string> names);
  template <typename Info>
  std::string operator()(const Info& info) const {
    return names_->at(info.index);
  }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
};

template <typename Range, typename NameOf>
IndexedNames names_of(const Range& params, NameOf name_of) {
  std::vector<std::string> names;
  for (const auto& p : params) names.push_back(name_of(p));
  return IndexedNames(std::move(names));
}

}  // namespace jet_test
