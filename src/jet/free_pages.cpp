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

// Where the map keeps the bits of a run of pages: page 1's row is read
// once, and a reference map's bitmap page once for each run of pages it
// holds the bits of (setting bits changes neither the row nor the list of
// bitmap pages, so they need not be read again).
class BitPlaces {
 public:
  BitPlaces(const std::function<Page(uint32_t)>& read, const Format& f)
      : read_(read), holder_(read(kFreeMapPage)), row_(free_map_row(holder_, f)),
        map_(holder_.bytes().subspan(row_.offset, row_.size), kFreeMapPage), per_page_(pages_per_bitmap(f)) {
    if (row_.type == 0x00) start_ = map_.u32(1);
  }

  std::optional<BitPlace> of(uint32_t page) {
    if (row_.type == 0x00) {
      if (page < start_) return std::nullopt;
      uint64_t bit = page - start_;
      if (bit >= (map_.size() - 5) * 8) return std::nullopt;
      return BitPlace{kFreeMapPage, static_cast<uint32_t>(row_.offset + 5 + bit / 8),
                      static_cast<uint8_t>(1u << (bit % 8))};
    }
    // The range of the last page is kept, so that a run of pages in it
    // needs no division.
    if (!bitmap_known_ || page < range_first_ || page - range_first_ >= per_page_) {
      uint64_t index = page / per_page_;
      bitmap_ = bitmap_of(index);
      range_first_ = index * per_page_;
      bitmap_known_ = true;
    }
    if (bitmap_ == 0) return std::nullopt;
    uint64_t bit = page - range_first_;
    return BitPlace{bitmap_, static_cast<uint32_t>(4 + bit / 8), static_cast<uint8_t>(1u << (bit % 8))};
  }

 private:
  // The bitmap page of range `index`, its type checked; 0 when there is none.
  uint32_t bitmap_of(uint64_t index) {
    if (1 + 4 * index + 4 > map_.size()) return 0;
    uint32_t bitmap = map_.u32(1 + 4 * index);
    if (bitmap == 0) return 0;
    if (read_(bitmap).type() != kBitmapPageType) damaged(bitmap, "a free-page bitmap has the wrong type");
    return bitmap;
  }

  const std::function<Page(uint32_t)>& read_;
  Page holder_;
  FreeMapRow row_;
  Bytes map_;
  uint64_t per_page_;
  uint32_t start_ = 0;
  bool bitmap_known_ = false;
  uint64_t range_first_ = 0;  // the first page of the last range looked at
  uint32_t bitmap_ = 0;
};

std::optional<BitPlace> place_of(const std::function<Page(uint32_t)>& read, const Format& f, uint32_t page) {
  return BitPlaces(read, f).of(page);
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

void mark_pages_free(Transaction& tx, std::span<const uint32_t> pages) {
  if (pages.empty()) return;
  auto read = reader(tx);
  BitPlaces places(read, tx.format());
  std::span<uint8_t> bytes;  // the changed copy of `held`, good until the next change()
  uint32_t held = 0;
  for (uint32_t p : pages) {
    auto at = places.of(p);
    if (!at) continue;
    if (bytes.empty() || at->page != held) {
      bytes = tx.change(at->page);
      held = at->page;
    }
    bytes[at->byte] |= at->mask;
  }
}

void mark_page_in_use(Transaction& tx, uint32_t page) {
  auto at = place_of(reader(tx), tx.format(), page);
  if (at && (tx.read(at->page).data()[at->byte] & at->mask))
    tx.change(at->page)[at->byte] &= static_cast<uint8_t>(~at->mask);
}

std::vector<uint32_t> pages_without_bit(Transaction& tx, std::span<const uint32_t> pages) {
  std::vector<uint32_t> out;
  if (pages.empty()) return out;
  auto read = reader(tx);
  BitPlaces places(read, tx.format());
  for (uint32_t p : pages)
    if (!places.of(p)) out.push_back(p);
  return out;
}

bool page_marked_free(const std::function<Page(uint32_t)>& read, const Format& format, uint32_t page) {
  auto at = place_of(read, format, page);
  return at && (read(at->page).data()[at->byte] & at->mask);
}

}  // namespace jet
