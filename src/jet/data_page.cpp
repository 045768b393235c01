#include "jet/data_page.h"

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

uint16_t slot_count(const Page& page, const Format& format) {
  uint16_t count = load_u16(page.data() + format.data_row_count);
  if (format.data_row_table + 2u * count > page.size()) damaged(page.number(), "the row table does not fit the page");
  return count;
}

Slot read_slot(const Page& page, const Format& format, uint16_t i) {
  return read_slot(page, format, i, slot_count(page, format));
}

Slot read_slot(const Page& page, const Format& format, uint16_t i, uint16_t count) {
  const uint8_t* table = page.data() + format.data_row_table;
  Slot s;
  s.raw = load_u16(table + 2 * i);
  s.start = s.raw & row_flag::kOffsetMask;
  s.end = i == 0 ? page.size() : (load_u16(table + 2 * (i - 1)) & row_flag::kOffsetMask);
  uint32_t table_end = format.data_row_table + 2u * count;
  if (s.start > s.end || s.end > page.size() || (s.start < table_end && s.start != s.end))
    damaged(page.number(), "row " + std::to_string(i) + " lies outside the page's row area");
  return s;
}

}  // namespace jet
