// The corpus goldens as the call-layer tests need them: for each database its
// ordinary tables, their column names in column order, and their rows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scratch_dir.h"

namespace engine_test {

struct GoldenTable {
  std::string name;
  std::vector<std::string> columns;
  nlohmann::json rows;  // array of arrays, values in column order
};

struct Golden {
  std::string file;  // NAME.mdb, or ace/NAME.accdb for an Access 2007+ file
  bool password_protected = false;
  std::vector<GoldenTable> tables;
};

std::filesystem::path corpus_dir();
bool corpus_present();
std::filesystem::path corpus_file(const std::string& name);
// Every golden of the corpus, sorted by file name; empty when it is absent.
const std::vector<Golden>& goldens();

using test_support::ScratchDir;

}  // namespace engine_test

#define SKIP_WITHOUT_CORPUS()                                                              \
  do {                                                                                     \
    if (!engine_test::corpus_present())                                                   \
      GTEST_SKIP() << "corpus folder " << engine_test::corpus_dir() << " is absent";      \
  } while (0)
