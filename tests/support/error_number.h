// The error number a piece of test code raises, for table-driven checks of
// refusals: 0 when it raises none.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"

inline int error_number(const std::function<void()>& f) {
  try {
    f();
  } catch (const jet::Error& e) {
    return e.number();
  }
  return 0;
}

// Empties `table` of `file`; the number of the error that refused it (0 when
// none), with its description in `text` when asked for.
inline int empty_error(const std::filesystem::path& file, const std::string& table, std::string* text = nullptr,
                       jet::OpenMode mode = jet::OpenMode::kReadWrite) {
  try {
    auto db = jet::Database::open(file.string(), mode);
    jet::empty_table(*db, table);
  } catch (const jet::Error& e) {
    if (text) *text = e.description();
    return e.number();
  }
  return 0;
}
