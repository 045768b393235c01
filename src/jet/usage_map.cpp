#include "jet/usage_map.h"

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"

namespace jet {
namespace {

void add_bits(std::span<const uint8_t> bits, uint64_t first_page, uint32_t page_count, std::vector<uint32_t>& out) {
  for (size_t byte = 0; byte < bits.size(); ++byte) {
    if (bits[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(bits[byte] & (1u << bit))) continue;
      uint64_t page = first_page + byte * 8 + bit;
      if (page >= page_count) return;
      out.push_back(static_cast<uint32_t>(page));
    }
  }
}

}  // namespace

std::vector<uint32_t> read_usage_map(PageCache& cache, PageRow where) {
  Page holder = cache.page(where.page);
  if (holder.type() != kDataPage) damaged(where.page, "a usage map is not on a data page");
  if (where.row >= slot_count(holder, cache.format())) damaged(where.page, "a usage map row is missing");
  Slot slot = read_slot(holder, cache.format(), where.row);
  Bytes map(holder.bytes().subspan(slot.start, slot.end - slot.start), where.page);
  if (map.size() < 1) damaged(where.page, "a usage map row is empty");

  std::vector<uint32_t> pages;
  uint32_t count = cache.page_count();
  if (map.u8(0) == 0x00) {
    uint32_t start = map.u32(1, "an inline usage map is too short");
    add_bits(map.slice(5, map.size() - 5, "an inline usage map is too short"), start, count, pages);
  } else if (map.u8(0) == 0x01) {
    uint64_t per_page = uint64_t{cache.page_size() - 4} * 8;
    for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
      uint32_t bitmap_page = map.u32(1 + 4 * i);
      if (bitmap_page == 0) continue;
      uint64_t first = i * per_page;
      if (first >= count) break;
      Page bitmap = cache.page(bitmap_page);
      if (bitmap.type() != 0x05) damaged(bitmap_page, "a usage bitmap page has the wrong type");
      add_bits(bitmap.bytes().subspan(4), first, count, pages);
    }
  } else {
    damaged(where.page, "a usage map has an unknown type");
  }
  return pages;
}

}  // namespace jet
