// Making room in the database-wide free-page map (page 1) for pages it has
// no bit for, so that they can be marked free. Access keeps that map inline
// from page 0 and lengthens its row as the file grows; Jackcess moves an
// inline map's start forward as it appends pages, and Access-made files with
// a reference map and no bitmap page at all exist. In those files the pages
// of a table may have no bit. The map is extended as the format allows:
//   - a reference map gets a bitmap page for each range that has none;
//   - an inline map moves its start lower when, from the new start, every
//     page of the file still fits in its bits;
//   - otherwise an inline map becomes a reference map of the same length.
// A new bitmap page marks the pages past the end of the file free (as the
// maps Access writes do) and every other page in use, until the write marks
// its own pages free. Pages that had no bit and are not given back stay in
// use: nothing this write does not own is ever called free.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/transaction.h"

namespace jet {

// Gives page 1's map a bit for each of `pages` (ascending). A new bitmap
// page is taken from `spares` (ascending: pages this write gives back, whose
// old content the journal keeps, lowest first so that a free run ending the
// file stays whole); the pages taken are returned, and the caller must no
// longer give them back. nullopt, with nothing changed, when the map cannot
// be extended (a range past the row's reach, too few spares).
std::optional<std::vector<uint32_t>> extend_free_map(Transaction& tx, const std::vector<uint32_t>& pages,
                                                     const std::vector<uint32_t>& spares);

}  // namespace jet
