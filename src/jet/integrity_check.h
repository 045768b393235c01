// An integrity check of a whole database, read-only: every page accounted for
// once (a system page, a page of one object's usage map, or free in the
// database-wide map), each usage map's pages of the kind and owner it says,
// each table's rows decodable with their overflow pointers and long values
// ending where they should, the stored row counts right, and every index
// holding exactly the rows' keys in order. What it finds is a list, one entry
// per fault, each naming the page where it lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

struct Finding {
  // A fault makes the file not whole: something a reader or Access's page
  // allocator would trip over, or a stored count that disagrees with the
  // rows (real files carry stale counts of system tables; they are faults
  // all the same). A note is what files Access and Jackcess made carry
  // without harm, and it leaves the file whole: pages nothing uses and
  // that are not marked free (dropped tables, pages freed without a mark), a
  // usage-map bit left on a page freed since (Jackcess and our emptying
  // leave freed index pages in their index's map), a map listing pages past
  // the end of the file or a free-space map listing pages its structure
  // does not own. A page the database-wide map does not reach counts as
  // marked free only when nothing uses it (see integrity_pages.cpp).
  enum class Kind : uint8_t { kFault, kNote };
  uint32_t page = 0;
  std::string description;
  Kind kind = Kind::kFault;
};

// Runs the whole check under one read scope; the file is not changed. Faults
// come first, each group in page order. Errors that stop the file from being
// read at all (an I/O error, a lock held by a writer) are thrown as jet::Error;
// damage the check can describe becomes a finding instead.
std::vector<Finding> check_integrity(Database& db);

// The faults alone (no notes), for callers that ask only whether a file is whole.
std::vector<Finding> integrity_faults(Database& db);

}  // namespace jet
