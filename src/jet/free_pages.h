// The database-wide map of free pages (page 1, row 0), where a set bit means
// the page is free. Pages past an inline map's bits count as free to Jackcess;
// we never rely on that and free only pages the map has a bit for.
#pragma once

#include <cstdint>
#include <functional>

#include "jet/page_cache.h"
#include "jet/transaction.h"

namespace jet {

// Sets the page's bit; a page the map has no bit for is left as it is.
void mark_page_free(Transaction& tx, uint32_t page);

// Whether the map has a bit for the page (inline: within its bitmap;
// reference: on a bitmap page the map lists), so mark_page_free records it.
bool free_map_covers(Transaction& tx, uint32_t page);

// Whether the map, as `read` returns its pages, marks the page free. A page
// it has no bit for is not counted free here.
bool page_marked_free(const std::function<Page(uint32_t)>& read, const Format& format, uint32_t page);

}  // namespace jet
