#include "jet/free_pages.h"

#include <optional>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"

namespace jet {
namespace {

// Where the map keeps a page's bit: the page holding it, the byte there and the mask.
struct BitPlace {
  uint32_t page = 0;
  uint32_t byte = 0;
  uint8_t mask = 0;
};

std::optional<BitPlace> place_of(const std::function<Page(uint32_t)>& read, const Format& f, uint32_t page) {
  Page holder = read(kFreeMapPage);
  FreeMapRow row = free_map_row(holder, f);
  Bytes map(holder.bytes().subspan(row.offset, row.size), kFreeMapPage);
  if (row.type == 0x00) {
    uint32_t start = map.u32(1);
    if (page < start) return std::nullopt;
    uint64_t bit = page - start;
    if (bit >= (map.size() - 5) * 8) return std::nullopt;
    return BitPlace{kFreeMapPage, static_cast<uint32_t>(row.offset + 5 + bit / 8),
                    static_cast<uint8_t>(1u << (bit % 8))};
  }
  uint64_t per_page = pages_per_bitmap(f);
  uint64_t index = page / per_page;
  if (1 + 4 * index + 4 > map.size()) return std::nullopt;
  uint32_t bitmap = map.u32(1 + 4 * index);
  if (bitmap == 0) return std::nullopt;
  if (read(bitmap).type() != kBitmapPageType) damaged(bitmap, "a free-page bitmap has the wrong type");
  uint64_t bit = page % per_page;
  return BitPlace{bitmap, static_cast<uint32_t>(4 + bit / 8), static_cast<uint8_t>(1u << (bit % 8))};
}

std::function<Page(uint32_t)> reader(Transaction& tx) {
  return [&tx](uint32_t n) { return tx.read(n); };
}

}  // namespace

FreeMapRow free_map_row(const Page& holder, const Format& f) {
  if (holder.type() != kDataPage || slot_count(holder, f) == 0) damaged(kFreeMapPage, "the free-page map is missing");
  Slot slot = read_slot(holder, f, 0);
  FreeMapRow row{slot.start, slot.end - slot.start, 0};
  if (row.size < 5) damaged(kFreeMapPage, "the free-page map is too short");
  row.type = holder.data()[slot.start];
  if (row.type > 0x01) damaged(kFreeMapPage, "the free-page map has an unknown type");
  return row;
}

void mark_page_free(Transaction& tx, uint32_t page) {
  if (auto at = place_of(reader(tx), tx.format(), page)) tx.change(at->page)[at->byte] |= at->mask;
}

void mark_page_in_use(Transaction& tx, uint32_t page) {
  auto at = place_of(reader(tx), tx.format(), page);
  if (at && (tx.read(at->page).data()[at->byte] & at->mask))
    tx.change(at->page)[at->byte] &= static_cast<uint8_t>(~at->mask);
}

bool free_map_covers(Transaction& tx, uint32_t page) { return place_of(reader(tx), tx.format(), page).has_value(); }

bool page_marked_free(const std::function<Page(uint32_t)>& read, const Format& format, uint32_t page) {
  auto at = place_of(read, format, page);
  return at && (read(at->page).data()[at->byte] & at->mask);
}

}  // namespace jet
