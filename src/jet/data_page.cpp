/*
 * Checks that a page's row table fits before its slots are read, and reports slots with bad
 * bounds.
 */
#include "jet/data_page.h"

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

uint16_t slot_count(const Page& page, const Format& format) {
  uint16_t count = load_u16(page.data() + format.data_row_count);
  if (format.data_row_table + 2u * count > page.size()) damaged(page.number(), "the row table does not fit the page");
  return count;
}

// Rechecks the row count on each call; loops can pass a count to the other overload.
Slot read_slot(const Page& page, const Format& format, uint16_t i) {
  return read_slot(page, format, i, slot_count(page, format));
}

void slot_outside_row_area(const Page& page, uint16_t i) {
  damaged(page.number(), "row " + std::to_string(i) + " lies outside the page's row area");
}

}  // namespace jet
