// Usage maps: bitmaps of page numbers, stored as one row of a data page,
// either inline (start page + bits) or by reference (a list of bitmap pages).
// A table's owned map lists its data pages.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/page_cache.h"
#include "jet/table_def.h"

namespace jet {

// Pages whose bit is set, ascending; pages past the end of the file are left
// out. A map row that is missing or malformed is error 3049.
std::vector<uint32_t> read_usage_map(PageCache& cache, PageRow where);

}  // namespace jet
