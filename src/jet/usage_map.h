// Usage maps: bitmaps of page numbers, stored as one row of a data page,
// either inline (start page + bits) or by reference (a list of bitmap pages).
// A table's owned map lists its data pages.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/page_cache.h"
#include "jet/table_def.h"
#include "jet/transaction.h"

namespace jet {

// The page type of a reference map's bitmap pages (bits from offset 4).
inline constexpr uint8_t kBitmapPageType = 0x05;

// Pages whose bit is set, ascending; pages past the end of the file are left
// out. A map row that is missing or malformed is error 3049.
std::vector<uint32_t> read_usage_map(PageCache& cache, PageRow where);

// The pages that store the map itself: its holder page and, for a reference
// map, its bitmap pages. Same checks as read_usage_map.
std::vector<uint32_t> usage_map_storage(PageCache& cache, PageRow where);

// Clears the bits of `pages` (ascending) in the map at `where`; pages it has
// no bit for are skipped. Only pages whose bit was set are changed.
void clear_usage_bits(Transaction& tx, PageRow where, const std::vector<uint32_t>& pages);

}  // namespace jet
