// The database-wide map of free pages (page 1, row 0), where a set bit means
// the page is free. Pages the map does not cover already count as free.
#pragma once

#include <cstdint>

#include "jet/transaction.h"

namespace jet {

void mark_page_free(Transaction& tx, uint32_t page);

}  // namespace jet
