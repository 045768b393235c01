#include "jet/free_pages.h"

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"

namespace jet {

void mark_page_free(Transaction& tx, uint32_t page) {
  constexpr uint32_t kMapPage = 1;
  Page holder = tx.read(kMapPage);
  const Format& f = tx.format();
  if (holder.type() != kDataPage || slot_count(holder, f) == 0) damaged(kMapPage, "the free-page map is missing");
  Slot slot = read_slot(holder, f, 0);
  Bytes map(holder.bytes().subspan(slot.start, slot.end - slot.start), kMapPage);
  if (map.size() < 5) damaged(kMapPage, "the free-page map is too short");
  if (map.u8(0) == 0x00) {
    uint32_t start = map.u32(1);
    if (page < start) return;
    uint64_t bit = page - start;
    if (bit >= (map.size() - 5) * 8) return;
    tx.change(kMapPage)[slot.start + 5 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    return;
  }
  uint64_t per_page = uint64_t{f.page_size - 4} * 8;
  uint64_t index = page / per_page;
  if (1 + 4 * index + 4 > map.size()) return;
  uint32_t bitmap = map.u32(1 + 4 * index);
  if (bitmap == 0) return;
  if (tx.read(bitmap).type() != 0x05) damaged(bitmap, "a free-page bitmap has the wrong type");
  uint64_t bit = page % per_page;
  tx.change(bitmap)[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

}  // namespace jet
