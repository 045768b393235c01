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

// The bench tables with every tenth child row's key NULL: emptying "Ana"
// deletes the other children and keeps these where they lie, spread over
// every data page of "Çocuk".
Database bench_partial_database(uint64_t seed, uint64_t parents);

// An ACE file (version byte 2 or 3): "Kategori" -> "Ürün" with cascade
// delete, where "Ürün" has a Large Number, an attachment column "Ekler" and
// a multi-value column "Etiketler" (row n has n % 3 attachments and n % 4
// values; every seventh has no category, so a cascade keeps it), beside the
// sample's relationship tables.
Database ace_sample_database(uint64_t seed = 1, uint64_t rows = 60, FileFormat format = FileFormat::kAce12);

// The bench database's tables in an ACE file.
Database ace_bench_database(uint64_t seed, uint64_t parents);

// What the ACE sample holds, for the tests that read it back.
uint64_t ace_attachments_of(uint64_t row);
uint64_t ace_values_of(uint64_t row);

// An ACE file of the types that are plain fixed-size values in the row:
// "Ölçümler" (400 rows) and "Kalanlar" (40 rows), each with a Large Number
// (indexed), a Date/Time Extended and a memo (every third on long-value
// pages); some of each NULL.
Database ace_types_database();

// The Date/Time Extended of row n of either table, or false when it is NULL:
// days since 0001-01-01 (all in mid-2020, which no time zone moves into
// another year), seconds since midnight and 100 ns units.
struct DateTimeExtParts {
  uint64_t day = 0, seconds = 0, ticks = 0;
};
bool ace_date_time_ext_of(uint64_t row, DateTimeExtParts& out);

}  // namespace fixture
