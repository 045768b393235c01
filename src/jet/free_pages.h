// The database-wide map of free pages (page 1, row 0), where a set bit means
// the page is free. Pages past an inline map's bits count as free to Jackcess;
// we never rely on that and free only pages the map has a bit for.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "jet/page_cache.h"
#include "jet/transaction.h"
#include "jet/usage_map.h"

namespace jet {

inline constexpr uint32_t kFreeMapPage = 1;

// Where the map's row lies on page 1, checked: 0x00 inline (u32 start page,
// then bits), 0x01 reference (u32 numbers of bitmap pages, 0 = none).
struct FreeMapRow {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint8_t type = 0;
};
FreeMapRow free_map_row(const Page& page1, const Format& format);

// Pages one bitmap page of a reference map covers.
inline uint64_t pages_per_bitmap(const Format& format) { return uint64_t{format.page_size - 4} * 8; }

// Sets the page's bit; a page the map has no bit for is left as it is.
void mark_page_free(Transaction& tx, uint32_t page);

// The same for each of the pages in turn, page 1 and each bitmap page read
// once for the run of pages whose bits they hold.
void mark_pages_free(Transaction& tx, std::span<const uint32_t> pages);

// Clears the page's bit, where the map has one.
void mark_page_in_use(Transaction& tx, uint32_t page);

// Those of the pages the map has no bit for (inline: outside its bitmap;
// reference: on no bitmap page the map lists), so that mark_page_free()
// cannot record them, in their order, read as mark_pages_free() reads the map.
std::vector<uint32_t> pages_without_bit(Transaction& tx, std::span<const uint32_t> pages);

// Whether the map, as `read` returns its pages, marks the page free. A page
// it has no bit for is not counted free here.
bool page_marked_free(const std::function<Page(uint32_t)>& read, const Format& format, uint32_t page);

}  // namespace jet
