/*
 * Defines the contents of the sample and bench databases: table layouts, indexes, relationships
 * and a function that fills any row from its number. Rows are computed on demand, not stored, and
 * depend only on the seed and the row number, so they can be asked for in any order. Child rows
 * work out their parent's key by the same arithmetic the parent table uses, which keeps the
 * relationships valid without any lookup. The public functions at the end combine these tables
 * into databases.
 */
#include "fixture_sets.h"

#include <string>
#include <vector>

#include "fixture_mix.h"

namespace fixture {
namespace {

const std::vector<std::string>& phrases() {
  // The phrases mix scripts on purpose: some fit Latin-1, others need two-byte characters, and the
  // emoji need surrogate pairs.
  static const std::vector<std::string> p = {
      "Çiçek",        "ığüşöç İIıi",  "Καλημέρα κόσμε", "Привет, мир",  "漢字とかな交じり文",
      "😀 emoji 🎉", "Straße café", "plain ASCII text", "Ağaç dalında kuş", "Ελληνικά και Türkçe",
  };
  return p;
}

std::string bytes_of(uint64_t seed, size_t n) {
  std::string out;
  // Each hash yields eight bytes, low byte first, and the last is cut short: n = 10 takes eight
  // bytes from one and two from the next.
  for (size_t i = 0; i < n; i += 8) {
    uint64_t h = mix(seed + i);
    for (size_t k = 0; k < 8 && i + k < n; ++k) out.push_back(static_cast<char>(h >> (8 * k)));
  }
  return out;
}

std::string repeat_to(const std::string& piece, size_t characters_approx) {
  // The length is measured in UTF-8 bytes and only whole pieces are added, so the result can run
  // over the target and, in Greek or Cyrillic, holds fewer characters than it has bytes.
  std::string out;
  while (out.size() < characters_approx) out += piece + " ";
  return out;
}

// Indexed text: ASCII letters and digits, varied so the index order is not
// the row order.
std::string ascii_name(uint64_t h, uint64_t n) {
  // Each letter reads the hash from five bits further up: h = 27 and n = 5 give "Baa 5". The row
  // number at the end keeps names distinct when the letters repeat.
  std::string s;
  for (int i = 0; i < 3; ++i) s.push_back(static_cast<char>((i ? 'a' : 'A') + (h >> (5 * i)) % 26));
  return s + " " + std::to_string(n);
}

void types_row(uint64_t seed, uint64_t n, Row& r) {
  auto h = [&](uint64_t c) { return hash(seed, 1, n, c); };
  // Rows 6, 13, 20 and so on have NULLs in the columns listed at the end of the function.
  bool nulls = n % 7 == 6;
  r[0] = Value::of(static_cast<int64_t>(n + 1));
  r[1] = Value::of(static_cast<int64_t>(h(1) & 1));
  r[2] = Value::of(static_cast<int64_t>(h(2) % 256));
  r[3] = Value::of(static_cast<int16_t>(h(3)));
  r[4] = Value::of(static_cast<int32_t>(h(4)));
  r[5] = Value::of(static_cast<int64_t>(h(5) % 20000000000ull) - 10000000000ll);
  // Eighths are exact in binary, so these values, from -1250 to 1250, survive storage in single
  // precision unchanged.
  r[6] = Value::real_of((static_cast<double>(h(6) % 20001) - 10000) / 8);
  r[7] = Value::real_of((static_cast<double>(h(7) % 2000001) - 1000000) / 64);
  // A whole day number plus a multiple of 1/32 day (45 minutes), which a double also holds
  // exactly.
  r[8] = Value::real_of(static_cast<double>(1 + h(8) % 60000) + static_cast<double>(h(9) % 32) / 32);
  const std::string& phrase = phrases()[n % phrases().size()];
  r[9] = Value::text(phrase + " " + std::to_string(n));
  // The memo's length goes by row number: a short note, then at least 600, 1500 and 9000 bytes of
  // UTF-8, and every fifth row sets none. The longest cannot fit on one 4096-byte page.
  switch (n % 5) {
    case 0: r[10] = Value::text("Kısa not " + std::to_string(n)); break;
    case 1: r[10] = Value::text(repeat_to("Latin-1 only: café crème " + std::to_string(n), 600)); break;
    case 2: r[10] = Value::text(repeat_to(phrase + " " + std::to_string(n), 1500)); break;
    case 3: r[10] = Value::text(repeat_to(phrase + " zincir " + std::to_string(n), 9000)); break;
    default: break;
  }
  // The sizes run from a few bytes to more than two pages, so small and large binary values both
  // occur.
  static const size_t ole_sizes[] = {40, 3000, 10000};
  r[11] = Value::text(bytes_of(h(11), ole_sizes[n % 3]));
  r[12] = Value::text(bytes_of(h(12), 16));
  r[13] = Value::of(static_cast<int64_t>(h(13) % 2000000000000ull) - 1000000000000ll);
  r[14] = Value::text(bytes_of(h(14), 1 + h(15) % 32));
  r[15] = Value::text(ascii_name(h(16), n));
  // Columns 0, 1 and 10 are left out: the first is the primary key, the second the Boolean, and
  // the memo has its own pattern above. The indexed columns 4 and 15 are included, so their
  // indexes get NULL keys.
  if (nulls)
    for (size_t c : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}) r[c] = Value::null();
}

void add_ana_cocuk(Database& db, uint64_t seed, uint64_t parents, bool null_keys) {
  Table ana{"Ana", {}, {}, parents, {}};
  ana.columns = {{"Kod", Type::kLong}, {"Ad", Type::kText, 60}, {"Tutar", Type::kCurrency}, {"Tarih", Type::kDateTime}};
  ana.indexes = {{"PrimaryKey", {"Kod"}, true, true}};
  // The seed is captured by value because the function is called after this one has returned.
  ana.row = [seed](uint64_t n, Row& r) {
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    r[1] = Value::text("Ana kayıt " + phrases()[n % phrases().size()] + " " + std::to_string(n + 1));
    r[2] = Value::of(static_cast<int64_t>(hash(seed, 2, n, 2) % 100000000));
    r[3] = Value::real_of(40000 + static_cast<double>(n % 5000) + 0.5);
  };
  Table cocuk{"Çocuk", {}, {}, 3 * parents, {}};
  cocuk.columns = {{"No", Type::kLong, 0, true},
                   {"AnaKod", Type::kLong},
                   {"Açıklama", Type::kText, 120},
                   {"Miktar", Type::kDouble}};
  cocuk.indexes = {{"PrimaryKey", {"No"}, true, true}};
  cocuk.row = [seed, null_keys](uint64_t n, Row& r) {
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    // Children 0, 1 and 2 get parent 1, the next three parent 2; with three children a parent the
    // key never passes the last one. With null_keys, children 9, 19, 29 and so on have no parent.
    r[1] = null_keys && n % 10 == 9 ? Value::null() : Value::of(static_cast<int64_t>(n / 3 + 1));
    r[2] = Value::text("Çocuk satırı " + std::to_string(n + 1) + ": " + phrases()[(n + 3) % phrases().size()] +
                       " — ayrıntılı açıklama metni, şöyle böyle; ek bilgi, sıra " + std::to_string(n % 977));
    r[3] = Value::real_of(static_cast<double>(hash(seed, 3, n, 3) % 100000) / 16);
  };
  db.tables.push_back(std::move(ana));
  db.tables.push_back(std::move(cocuk));
  db.relationships.push_back({"AnaÇocuk", "Ana", "Çocuk", {"Kod"}, {"AnaKod"}, true});
}

void add_grup_uye(Database& db, uint64_t groups) {
  Table grup{"Grup", {}, {}, groups, {}};
  grup.columns = {{"Kod", Type::kText, 20}, {"Ad", Type::kText, 50}};
  grup.indexes = {{"PrimaryKey", {"Kod"}, true, true}};
  grup.row = [](uint64_t n, Row& r) {
    // The letter and number together are unique: row 1 is "GRP B0" and row 27 is "GRP B1".
    r[0] = Value::text("GRP " + std::string(1, static_cast<char>('A' + n % 26)) + std::to_string(n / 26));
    r[1] = Value::text("Grup " + phrases()[n % phrases().size()]);
  };
  Table uye{"Üye", {}, {}, 2 * groups, {}};
  uye.columns = {{"No", Type::kLong}, {"GrupKod", Type::kText, 20}, {"Ad", Type::kText, 50}};
  uye.indexes = {{"PrimaryKey", {"No"}, true, true}};
  uye.row = [](uint64_t n, Row& r) {
    uint64_t g = n / 2;
    // Odd members spell the key in lower case: the key still matches.
    std::string key = std::string(n % 2 ? "grp " : "GRP ") + static_cast<char>((n % 2 ? 'a' : 'A') + g % 26) +
                      std::to_string(g / 26);
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    r[1] = Value::text(key);
    r[2] = Value::text("Üye " + std::to_string(n + 1) + " İıŞşĞğ");
  };
  db.tables.push_back(std::move(grup));
  db.tables.push_back(std::move(uye));
  db.relationships.push_back({"GrupÜye", "Grup", "Üye", {"Kod"}, {"GrupKod"}, false});
}

}  // namespace

Table types_table(uint64_t seed, uint64_t rows) {
  Table t{"Türler", {}, {}, rows, {}};
  // The order here is fixed by types_row, which fills cells by position; a column added or moved
  // must be changed there too, along with its list of nullable columns.
  t.columns = {{"Kimlik", Type::kLong, 0, true},
               {"Evet", Type::kBoolean},
               {"Bayt", Type::kByte},
               {"Tamsayı", Type::kInteger},
               {"Uzun", Type::kLong},
               {"Para", Type::kCurrency},
               {"Tek", Type::kSingle},
               {"Çift", Type::kDouble},
               {"Tarih", Type::kDateTime},
               {"Metin", Type::kText, 120},
               {"Not", Type::kMemo},
               {"Nesne", Type::kOle},
               {"Kimlik2", Type::kGuid},
               {"Ondalık", Type::kNumeric, 0, false, true, 18, 4},
               {"İkili", Type::kBinary, 32},
               {"Ad", Type::kText, 40}};
  t.indexes = {{"PrimaryKey", {"Kimlik"}, true, true}, {"Ad", {"Ad"}}, {"Uzun", {"Uzun"}}};
  t.row = [seed](uint64_t n, Row& r) { types_row(seed, n, r); };
  return t;
}

void add_relationship_tables(Database& db, uint64_t seed, uint64_t parents, bool null_keys) {
  add_ana_cocuk(db, seed, parents, null_keys);
  add_grup_uye(db, parents);
}

Database sample_database(uint64_t seed, uint64_t rows) {
  Database db;
  // The row count applies to this table alone; the related ones get 5 parents with 15 children and
  // 5 groups with 10 members.
  db.tables.push_back(types_table(seed, rows));
  add_relationship_tables(db, seed, 5);
  return db;
}

Database bench_database(uint64_t seed, uint64_t parents) {
  Database db;
  add_ana_cocuk(db, seed, parents, false);
  return db;
}

Database bench_partial_database(uint64_t seed, uint64_t parents) {
  Database db;
  add_ana_cocuk(db, seed, parents, true);
  // The NULL keys sort first in the child's index on its key.
  db.tables.back().keys_in_row_order = false;
  return db;
}

}  // namespace fixture
