// Deleting a row behind the engine's back, in the file itself, as another
// program would: the tests of what an open record set sees afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "jet/row.h"

namespace engine_test {

// Flags the row's slot deleted (0xC000) on its Jet 4 data page.
inline void delete_row_in_file(const std::filesystem::path& file, jet::RowId id) {
  constexpr uint32_t kPageSize = 4096, kOffsetTable = 14;  // Jet 4 data page
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto at = static_cast<std::streamoff>(id.page) * kPageSize + kOffsetTable + 2 * id.row;
  unsigned char entry[2];
  f.seekg(at);
  f.read(reinterpret_cast<char*>(entry), 2);
  entry[1] |= 0xC0;
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(entry), 2);
}

}  // namespace engine_test
