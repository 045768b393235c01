// The integrity check of one memo or OLE value: its long-value rows exist on
// long-value pages of its own table, no row serves two values, and a chain
// ends exactly where the value's length says. Internal to the check.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "jet/integrity_state.h"
#include "jet/row.h"

namespace jet::integrity {

// The long-value rows the values checked so far use, a bit a row.
class LongValueRows {
 public:
  // False when the row was used already.
  bool use(uint32_t page, uint8_t row) {
    uint64_t& word = pages_[page][row / 64];
    uint64_t bit = uint64_t{1} << (row % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  std::unordered_map<uint32_t, std::array<uint64_t, 4>> pages_;
};

// `in_row` is the value's part in row `id` (whose bytes lie on `row_page`).
void check_long_value(State& s, const CheckedTable& t, const Column& c, std::span<const uint8_t> in_row, RowId id,
                      uint32_t row_page, LongValueRows& used);

}  // namespace jet::integrity
