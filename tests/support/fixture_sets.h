// The databases the tests, the benchmarks and the sample file are built
// from. Every value is a function of the seed and the row number, so a test
// can ask the description for the values it expects to read back.
#pragma once

#include <cstdint>

#include "fixture_builder.h"

namespace fixture {

// "Türler": one column of every type with values across their ranges; memos
// inline, on one long-value page and in chains; text in Turkish, Greek,
// Cyrillic, CJK and emoji; an index on an integer and one on a text column.
Table types_table(uint64_t seed, uint64_t rows);

// Two enforced relationships: "Ana" -> "Çocuk" on an integer key with cascade
// delete (three children a parent, some with a NULL key), and "Grup" -> "Üye"
// on a text key without cascade.
void add_relationship_tables(Database& db, uint64_t seed, uint64_t parents, bool null_keys = true);

// The types table and the relationship tables at a small size: the sample
// database a new user can open, and the file most tests read.
Database sample_database(uint64_t seed = 1, uint64_t rows = 60);

// "Ana" with `parents` rows and "Çocuk" with three times as many, linked
// with cascade delete; keys in index order so any size streams.
Database bench_database(uint64_t seed, uint64_t parents);

}  // namespace fixture
