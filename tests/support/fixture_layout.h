// Files laid out as applications lay them out when they add rows to several
// tables in turn (an order, then its lines, then the next order): the data
// pages of the tables interleave in the file, each table filling its own
// current page and taking a new one from the end of the file as it fills,
// and long values share long-value pages between rows the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "fixture_builder.h"

namespace fixture {

// The order rows are added in: one turn per row of the first table, in
// which every table adds its next rows up to its share of the turns so far
// (table i has added (t + 1) * counts[i] / counts[0] rows after turn t).
// Calls add(table, row) for every row of every table, each table's rows in
// order; tables after a first one of no rows are added one after another.
void in_turns(std::span<const uint64_t> counts, const std::function<void(size_t table, uint64_t row)>& add);

// The bench tables "Ana" (`parents` rows) and "Çocuk" (three a parent) under
// a cascading relationship, as an outside writer leaves them: rows added in
// turn (a parent, then its three children), text of varied lengths, and a
// memo column in each table that some rows fill (a few characters kept in
// the row, most on shared long-value pages, a few long enough for a chain).
Database interleaved_bench_database(uint64_t seed, uint64_t parents);

}  // namespace fixture
