/*
 * Turns a usage map row into page numbers, lists the pages the map itself occupies, and clears
 * bits in it. The row's first byte picks the layout: 0x00 is followed by a 4-byte start page and
 * the bits, 0x01 by 4-byte bitmap page numbers, where entry i covers the i-th equal range of
 * pages. Reading goes through the page cache, while clearing goes through a transaction, which is
 * asked for a page's changed copy only when a set bit is found there. Both number bits from the
 * lowest bit of each byte up.
 */
#include "jet/usage_map.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"

namespace jet {
namespace {

// Bit 5 of byte 1 with first_page 100 gives 100 + 8 + 5 = page 113. Going up by byte and bit keeps
// `out` ascending when calls come in range order.
void add_bits(std::span<const uint8_t> bits, uint64_t first_page, uint32_t page_count, std::vector<uint32_t>& out) {
  for (size_t byte = 0; byte < bits.size(); ++byte) {
    if (bits[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(bits[byte] & (1u << bit))) continue;
      uint64_t page = first_page + byte * 8 + bit;
      // Page numbers only grow from here, so the first one past the end finishes the whole span.
      if (page >= page_count) return;
      out.push_back(static_cast<uint32_t>(page));
    }
  }
}

// The map's row on its holder page: checked, as read_usage_map checks it.
Bytes map_row(const Page& holder, const Format& f, PageRow where, Slot& slot) {
  if (holder.type() != kDataPage) damaged(where.page, "a usage map is not on a data page");
  if (where.row >= slot_count(holder, f)) damaged(where.page, "a usage map row is missing");
  slot = read_slot(holder, f, where.row);
  Bytes map(holder.bytes().subspan(slot.start, slot.end - slot.start), where.page);
  if (map.size() < 1) damaged(where.page, "a usage map row is empty");
  // The type byte and start page take 5 bytes; clear_usage_bits relies on this when it subtracts 5
  // from the row size.
  if (map.u8(0) == 0x00 && map.size() < 5) damaged(where.page, "an inline usage map is too short");
  if (map.u8(0) > 0x01) damaged(where.page, "a usage map has an unknown type");
  return map;
}

// Clears the bits of the sorted `pages` in [first, first + 8 * bytes.size()),
// the bitmap at `at` on `page`.
void clear_range(Transaction& tx, uint32_t page, uint32_t at, std::span<const uint8_t> bytes, uint64_t first,
                 const std::vector<uint32_t>& pages) {
  uint64_t end = first + uint64_t{8} * bytes.size();
  std::span<uint8_t> changed;  // the page's changed copy, asked for at the first bit cleared
  // The binary search needs `pages` sorted; it lets each bitmap of a reference map start at its
  // own share of the list.
  for (auto it = std::lower_bound(pages.begin(), pages.end(), first); it != pages.end() && *it < end; ++it) {
    uint64_t bit = *it - first;
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    // `bytes` is the page as read before the change. A page listed twice is harmless, since
    // clearing a bit again alters nothing.
    if (!(bytes[bit / 8] & mask)) continue;
    if (changed.empty()) changed = tx.change(page);
    changed[at + bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

}  // namespace

std::vector<uint32_t> usage_map_storage(PageCache& cache, PageRow where) {
  Slot slot;
  Page holder = cache.page(where.page);
  Bytes map = map_row(holder, cache.format(), where, slot);
  std::vector<uint32_t> pages{where.page};
  if (map.u8(0) != 0x01) return pages;
  // The first 4 bytes of a bitmap page hold no bits: a 4096-byte page covers 4092 * 8 = 32736
  // pages.
  uint64_t per_page = uint64_t{cache.page_size() - 4} * 8;
  uint32_t count = cache.page_count();
  for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
    uint32_t bitmap = map.u32(1 + 4 * i);
    // A range past the end of the file may name no page of it (a
    // database-wide map whose bytes were an inline map's bits once).
    if (bitmap == 0 || (i * per_page >= count && bitmap >= count)) continue;
    pages.push_back(bitmap);
  }
  return pages;
}

void clear_usage_bits(Transaction& tx, PageRow where, const std::vector<uint32_t>& pages) {
  if (pages.empty()) return;
  const Format& f = tx.format();
  Slot slot;
  Page holder = tx.read(where.page);
  Bytes map = map_row(holder, f, where, slot);
  if (map.u8(0) == 0x00) {
    // Offsets are within the holder page, not the row, because the changed copy is the whole page.
    clear_range(tx, where.page, slot.start + 5, holder.bytes().subspan(slot.start + 5, map.size() - 5), map.u32(1), pages);
    return;
  }
  uint64_t per_page = uint64_t{f.page_size - 4} * 8;
  // Only whole 4-byte entries count: a 10-byte row has two, and its last byte is ignored.
  for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
    uint32_t bitmap_page = map.u32(1 + 4 * i);
    // A zero entry has no bitmap, but i still advances, so later entries keep their ranges.
    if (bitmap_page == 0) continue;
    Page bitmap = tx.read(bitmap_page);
    if (bitmap.type() != kBitmapPageType) damaged(bitmap_page, "a usage bitmap page has the wrong type");
    clear_range(tx, bitmap_page, 4, bitmap.bytes().subspan(4), i * per_page, pages);
  }
}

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
      // Later ranges start higher still, so their bitmap pages are never read.
      if (first >= count) break;
      Page bitmap = cache.page(bitmap_page);
      if (bitmap.type() != kBitmapPageType) damaged(bitmap_page, "a usage bitmap page has the wrong type");
      add_bits(bitmap.bytes().subspan(4), first, count, pages);
    }
  } else {
    damaged(where.page, "a usage map has an unknown type");
  }
  return pages;
}

}  // namespace jet
