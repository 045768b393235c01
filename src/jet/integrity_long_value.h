// The integrity check of one memo or OLE value: its long-value rows exist on
// long-value pages of its own table, no row serves two values, and a chain
// ends exactly where the value's length says; and the share of a row pass
// that one thread does. Internal to the check.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jet/integrity_index.h"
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

// One thread's share of a table's row pass: it reads the State (which no one
// changes meanwhile) and its own cache, and keeps what it finds here until
// the pass merges it into the State.
struct RowWork {
  RowWork(const State& s, PageCache& cache) : s(s), cache(cache) {}

  const State& s;
  PageCache& cache;
  std::vector<Finding> findings;
  std::vector<std::pair<uint32_t, uint32_t>> reached;  // (page, 1 + Owner) a structure reaches
  std::vector<uint32_t> long_value_rows;              // (page << 8 | row) of each long-value row used
  std::vector<uint32_t> overflow_rows;                // the same, of each overflow row reached
  std::vector<IndexExpectation> indexes;
  size_t live = 0;
  bool unreadable = false;

  void fault(uint32_t page, std::string text) { findings.push_back({page, std::move(text), Finding::Kind::kFault}); }
};

// `in_row` is the value's part in row `id` (whose bytes lie on `row_page`).
void check_long_value(RowWork& w, const CheckedTable& t, const Column& c, std::span<const uint8_t> in_row, RowId id,
                      uint32_t row_page);

}  // namespace jet::integrity
