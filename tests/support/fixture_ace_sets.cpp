// The ACE databases of fixture_sets.h.
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixture_encode.h"
#include "fixture_mix.h"
#include "fixture_sets.h"

namespace fixture {
namespace {

// Large Numbers across the range, the two ends included.
int64_t big_number(uint64_t seed, uint64_t n) {
  // Both ends of the range come back in every ten rows, so the index on this column meets its
  // extreme keys, and meets them repeatedly.
  if (n % 10 == 1) return std::numeric_limits<int64_t>::min();
  if (n % 10 == 2) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(mix(seed ^ (n * 31 + 7)));
}

// Bytes of one attachment: inline, on a long-value page, or along a chain.
std::string attachment_content(uint64_t row, uint64_t k) {
  // Row and k together pick the size, so one row's attachments differ: row 2 has 6000 bytes for k
  // = 0 and 20 for k = 1.
  static const size_t sizes[] = {20, 1500, 6000};
  size_t size = sizes[(row + k) % 3];
  // The prefix tells every attachment apart. The filler steps by 7 through 26 letters, so it
  // passes through the whole alphabet before it repeats.
  std::string out = "Ek " + std::to_string(row + 1) + "/" + std::to_string(k + 1) + ": ";
  while (out.size() < size) out += static_cast<char>('a' + (out.size() * 7 + row) % 26);
  // Cuts the text when the prefix alone is longer than the chosen size.
  return out.substr(0, size);
}

// The (row, k) of every value of a column, in id order: row n has `per(n)`.
std::shared_ptr<std::vector<std::pair<uint64_t, uint64_t>>> value_list(uint64_t rows, uint64_t (*per)(uint64_t)) {
  // Shared, because the callbacks that capture the list outlive the function that made it, and
  // copies of a callback then use one list.
  auto list = std::make_shared<std::vector<std::pair<uint64_t, uint64_t>>>();
  for (uint64_t n = 0; n < rows; ++n)
    for (uint64_t k = 0; k < per(n); ++k) list->emplace_back(n, k);
  return list;
}

std::shared_ptr<const ComplexValues> attachments(uint64_t rows) {
  auto v = std::make_shared<ComplexValues>();
  auto list = value_list(rows, ace_attachments_of);
  v->kind = ComplexKind::kAttachment;
  // Taken from the list itself, so each n below the count is a valid position in the callback.
  v->count = list->size();
  v->value = [list](uint64_t n, Row& out) {
    auto [row, k] = (*list)[n];
    // The leading key is row + 1, the number the owning row stores in its complex column. The file
    // name includes k + 1 because the flat table's unique index allows a name only once under one
    // key.
    out = {Value::of(static_cast<int64_t>(row + 1)),
           Value::null(),
           Value::text("Belge " + std::to_string(row + 1) + " " + std::to_string(k + 1)),
           Value::text("txt"),
           Value::text(attachment_data("txt", attachment_content(row, k))),
           Value::real_of(44000.25 + static_cast<double>(row)),
           k == 0 ? Value::null() : Value::of(0)};
  };
  return v;
}

std::shared_ptr<const ComplexValues> tags(uint64_t rows) {
  auto v = std::make_shared<ComplexValues>();
  auto list = value_list(rows, ace_values_of);
  v->kind = ComplexKind::kMultiValue;
  v->value_type = Type::kLong;
  v->count = list->size();
  v->value = [list](uint64_t n, Row& out) {
    auto [row, k] = (*list)[n];
    // Values of one row lie 100 apart and the remainder stays below 50, so they cannot repeat
    // under one key: row 53 with k = 1 gives 203.
    out = {Value::of(static_cast<int64_t>(row + 1)), Value::of(static_cast<int64_t>(100 * (k + 1) + row % 50))};
  };
  return v;
}

void add_kategori_urun(Database& db, uint64_t seed, uint64_t rows) {
  // Adding 1 keeps the modulus in urun.row above zero even for fewer than six rows; 600 rows give
  // 101 categories.
  uint64_t categories = rows / 6 + 1;
  Table kategori{"Kategori", {}, {}, categories, {}};
  kategori.columns = {{"Kod", Type::kLong}, {"Ad", Type::kText, 40}};
  kategori.indexes = {{"PrimaryKey", {"Kod"}, true, true}};
  kategori.row = [](uint64_t n, Row& r) {
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    r[1] = Value::text("Kategori " + std::to_string(n + 1));
  };
  Table urun{"Ürün", {}, {}, rows, {}};
  Column ekler{"Ekler", Type::kComplex};
  // Must get the same row count as the table, so that every key in the flat table has an owning
  // row.
  ekler.complex = attachments(rows);
  Column etiketler{"Etiketler", Type::kComplex};
  etiketler.complex = tags(rows);
  urun.columns = {{"Kimlik", Type::kLong, 0, true}, {"KategoriKod", Type::kLong}, {"Ad", Type::kText, 60},
                  {"Büyük", Type::kBigInt},         ekler,                        etiketler};
  urun.indexes = {{"PrimaryKey", {"Kimlik"}, true, true}, {"Büyük", {"Büyük"}}};
  urun.row = [seed, categories](uint64_t n, Row& r) {
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    // Non-NULL keys stay within 1 to categories, so the enforced relationship finds a parent for
    // each. Row 6 is NULL; row 7 with 101 categories refers to 8.
    r[1] = n % 7 == 6 ? Value::null() : Value::of(static_cast<int64_t>(n % categories + 1));
    r[2] = Value::text("Ürün " + std::to_string(n + 1) + " çeşit ığüşöç");
    r[3] = n % 9 == 8 ? Value::null() : Value::of(big_number(seed, n));
    // A row with no values still stores its key: row 0 holds 1 in both columns while neither flat
    // table has an entry for it.
    r[4] = r[5] = Value::of(static_cast<int64_t>(n + 1));  // one complex key for both columns
  };
  db.tables.push_back(std::move(kategori));
  db.tables.push_back(std::move(urun));
  db.relationships.push_back({"KategoriÜrün", "Kategori", "Ürün", {"Kod"}, {"KategoriKod"}, true});
}

}  // namespace

uint64_t ace_attachments_of(uint64_t row) { return row % 3; }
// Together with the attachment counts this repeats after 12 rows, and those 12 pair each count
// from 0 to 2 with each count from 0 to 3 once.
uint64_t ace_values_of(uint64_t row) { return row % 4; }

Database ace_sample_database(uint64_t seed, uint64_t rows, FileFormat format) {
  Database db = sample_database(seed, rows);
  db.format = format;
  // Adds complex and Large Number columns, so the format has to be an ACE one; build() throws for
  // these columns in a Jet 4 file.
  add_kategori_urun(db, seed, rows);
  return db;
}

bool ace_date_time_ext_of(uint64_t row, DateTimeExtParts& out) {
  // A false return means NULL and leaves `out` untouched.
  if (row % 6 == 5) return false;
  // Seconds stay below one day and ticks below one second, so each fits its digit field. Row 10
  // gives day 737662, second 9770 and tick 123450.
  out = {737592 + row * 7 % 150, row * 977 % 86400, row * 12345 % 10000000};
  return true;
}

Database ace_types_database() {
  Database db;
  db.format = FileFormat::kAce12;
  for (const char* name : {"Ölçümler", "Kalanlar"}) {
    // Both tables share the same columns and row callback, and differ only in name and row count.
    Table t{name, {}, {}, std::string(name) == "Kalanlar" ? 40u : 400u, {}};
    t.columns = {{"Kimlik", Type::kLong, 0, true},
                 {"Büyük", Type::kBigInt},
                 {"Zaman", Type::kDateTimeExt},
                 {"Not", Type::kMemo}};
    t.indexes = {{"PrimaryKey", {"Kimlik"}, true, true}, {"Büyük", {"Büyük"}}};
    t.row = [](uint64_t n, Row& r) {
      r[0] = Value::of(static_cast<int64_t>(n + 1));
      // The unsigned product wraps instead of overflowing, and the cast spreads keys over both
      // signs. The odd multiplier keeps the keys of different rows different.
      r[1] = n % 5 == 4 ? Value::null() : Value::of(static_cast<int64_t>(n * 0x9E3779B97F4A7C15ull));
      r[2] = Value::null();
      if (DateTimeExtParts d; ace_date_time_ext_of(n, d)) {
        char text[48];
        // Zero padding gives exactly 39 characters, which fit the buffer with the terminator. Row
        // 10 becomes 0000000000000737662:0000000097700123450.
        std::snprintf(text, sizeof text, "%019llu:%012llu%07llu", static_cast<unsigned long long>(d.day),
                      static_cast<unsigned long long>(d.seconds), static_cast<unsigned long long>(d.ticks));
        r[2] = Value::text(text);
      }
      // Every third row has a long memo and the others a short one; row 27 is 3000 times the
      // letter b.
      r[3] = Value::text(std::string(n % 3 == 0 ? 3000 : 40, static_cast<char>('a' + n % 26)));
    };
    db.tables.push_back(std::move(t));
  }
  return db;
}

Database ace_bench_database(uint64_t seed, uint64_t parents) {
  Database db = bench_database(seed, parents);
  db.format = FileFormat::kAce12;
  return db;
}

}  // namespace fixture
