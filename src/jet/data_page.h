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
// The same, given the page's slot count as slot_count() returned it.
Slot read_slot(const Page& page, const Format& format, uint16_t i, uint16_t count);

}  // namespace jet
