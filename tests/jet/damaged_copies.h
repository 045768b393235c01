// Damaged copies of corpus files, built in a scratch folder at run time: each
// builder returns the copy's path and, where the damage is to one page, which.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jet_test {

struct DamagedCopy {
  std::filesystem::path path;
  std::optional<uint32_t> page;  // the damaged page, which the error must name
};

// Where the first live row of the first ordinary table with rows lies.
struct RowPlace {
  uint32_t page_size = 0;
  uint32_t slot_count_offset = 0;  // of the data page's u16 slot count
  uint32_t slot_offset = 0;        // of the row's u16 slot entry
  uint32_t page = 0;
  uint16_t row = 0;
  uint32_t tdef_page = 0;          // that table's definition
};
RowPlace first_row_place(const std::filesystem::path& file);

void put_u16(std::vector<uint8_t>& bytes, size_t at, uint16_t v);
uint16_t get_u16(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace jet_test
