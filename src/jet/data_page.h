// The slot table of a data page: where each row starts and ends and whether it
// is deleted or an overflow pointer. Row i ends where row i-1 starts, whatever
// the flags of row i-1; row 0 ends at the end of the page.
#pragma once

#include <cstdint>

#include "jet/format.h"
#include "jet/page_cache.h"

namespace jet {

namespace row_flag {
inline constexpr uint16_t kDeleted = 0x8000;
inline constexpr uint16_t kOverflow = 0x4000;
inline constexpr uint16_t kOffsetMask = 0x1FFF;
}  // namespace row_flag

struct Slot {
  uint16_t raw = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  bool deleted() const { return raw & row_flag::kDeleted; }
  bool overflow() const { return raw & row_flag::kOverflow; }
};

inline constexpr uint8_t kDataPage = 0x01;

// Number of slots (deleted ones included); 3049 when the table does not fit.
uint16_t slot_count(const Page& page, const Format& format);
// Slot i with its bounds checked against the page.
Slot read_slot(const Page& page, const Format& format, uint16_t i);
// Error 3049: slot i of the page lies outside its row area.
[[noreturn]] void slot_outside_row_area(const Page& page, uint16_t i);

// The same, given the page's slot count as slot_count() returned it. Inline:
// a scan or an emptying reads every slot of every page this way.
inline Slot read_slot(const Page& page, const Format& format, uint16_t i, uint16_t count) {
  const uint8_t* table = page.data() + format.data_row_table;
  auto entry = [table](uint32_t k) { return static_cast<uint16_t>(table[2 * k] | table[2 * k + 1] << 8); };
  Slot s;
  s.raw = entry(i);
  s.start = s.raw & row_flag::kOffsetMask;
  s.end = i == 0 ? page.size() : (entry(i - 1u) & row_flag::kOffsetMask);
  uint32_t table_end = format.data_row_table + 2u * count;
  if (s.start > s.end || s.end > page.size() || (s.start < table_end && s.start != s.end))
    slot_outside_row_area(page, i);
  return s;
}

}  // namespace jet
