// An emptying that must be refused: the error it gives, and a file left
// byte for byte as it was, with no journal beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "corpus.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"

namespace jet_test {

// Empties `table` of `file` and expects error `number`.
inline void expect_emptying_refused(const std::filesystem::path& file, const char* table, int number) {
  const std::vector<uint8_t> before = read_bytes(file);
  try {
    auto db = jet::Database::open(file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, table);
    ADD_FAILURE() << "the emptying of " << table << " went through";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), number) << e.description();
  }
  EXPECT_EQ(read_bytes(file), before) << "a refused emptying changed the file";
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
}

}  // namespace jet_test
