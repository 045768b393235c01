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
  // A fault makes the file not whole. A note is a thing real files made by
  // Access carry without harm (a page nothing uses and that is not marked
  // free, a stale bit in a usage map on a page freed since): worth saying,
  // not a fault.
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
