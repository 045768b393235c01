#include "fixture_layout.h"

#include <string>
#include <vector>

#include "fixture_mix.h"

namespace fixture {
namespace {

// Words of the text columns: Latin-1, Turkish, Greek, Cyrillic and CJK, none
// beyond the basic plane, so a word's characters are its UTF-16 units.
struct Word {
  const char* utf8;
  size_t chars;
};
constexpr Word kWords[] = {
    {"kayıt", 5},  {"müşteri", 7}, {"sipariş", 7},  {"Çiçek", 5},  {"İstanbul", 8}, {"ağaç", 4},
    {"café", 4},   {"Straße", 6},  {"Καλημέρα", 8}, {"Привет", 6}, {"漢字", 2},     {"plain", 5},
    {"numara", 6}, {"ödeme", 5},   {"teslimat", 8}, {"not", 3},    {"ığüşöç", 6},   {"bilgi", 5},
};

// Text of about `chars` characters (never more, at least one word), made of
// words the hash picks, so neighbouring rows differ in length and content.
std::string text_of(uint64_t h, size_t chars) {
  std::string out;
  size_t used = 0;
  for (uint64_t k = 0;; ++k) {
    const Word& w = kWords[mix(h + k) % std::size(kWords)];
    size_t need = used == 0 ? w.chars : used + 1 + w.chars;
    if (used != 0 && need > chars) return out;
    if (used != 0) out.push_back(' ');
    out += w.utf8;
    used = need;
  }
}

// A memo as real tables hold them: many a few words long (kept in the row),
// most up to a few hundred characters (on shared long-value pages), a few
// of some thousands (a chain of pages).
// (The row's other columns' hashes differ from `h` only by a constant: mixed
// again, the presence test's bits say nothing of the length.)
Value memo_of(uint64_t h) {
  h = mix(h);
  uint64_t kind = h % 20, size = (h >> 8) % 1000;
  if (kind < 8) return Value::text(text_of(h >> 16, 10 + size % 50));
  if (kind < 19) return Value::text(text_of(h >> 16, 70 + size * 430 / 1000));
  return Value::text(text_of(h >> 16, 1500 + size * 3500 / 1000));
}

}  // namespace

void in_turns(std::span<const uint64_t> counts, const std::function<void(size_t, uint64_t)>& add) {
  if (counts.empty()) return;
  const uint64_t turns = counts[0];
  std::vector<uint64_t> added(counts.size(), 0);
  for (uint64_t t = 0; t < turns; ++t)
    for (size_t i = 0; i < counts.size(); ++i) {
      // (t + 1) * counts[i] / turns without overflow for any count a file can hold.
      const uint64_t upto = counts[i] / turns * (t + 1) + counts[i] % turns * (t + 1) / turns;
      for (; added[i] < upto; ++added[i]) add(i, added[i]);
    }
  for (size_t i = 0; i < counts.size(); ++i)
    for (; added[i] < counts[i]; ++added[i]) add(i, added[i]);
}

Database interleaved_bench_database(uint64_t seed, uint64_t parents) {
  Database db;
  db.rows_in_turns = true;
  Table ana{"Ana", {}, {}, parents, {}};
  ana.columns = {{"Kod", Type::kLong},
                 {"Ad", Type::kText, 60},
                 {"Tutar", Type::kCurrency},
                 {"Tarih", Type::kDateTime},
                 {"Not", Type::kMemo}};
  ana.indexes = {{"PrimaryKey", {"Kod"}, true, true}};
  ana.row = [seed](uint64_t n, Row& r) {
    auto h = [&](uint64_t c) { return hash(seed, 12, n, c); };
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    r[1] = Value::text(text_of(h(1), 4 + h(11) % 57));
    r[2] = Value::of(static_cast<int64_t>(h(2) % 100000000));
    r[3] = Value::real_of(40000 + static_cast<double>(h(3) % 5000) + 0.5);
    r[4] = h(4) % 4 == 0 ? memo_of(h(14)) : Value::null();
  };
  Table cocuk{"Çocuk", {}, {}, 3 * parents, {}};
  cocuk.columns = {{"No", Type::kLong, 0, true},
                   {"AnaKod", Type::kLong},
                   {"Açıklama", Type::kText, 120},
                   {"Miktar", Type::kDouble},
                   {"Ayrıntı", Type::kMemo}};
  cocuk.indexes = {{"PrimaryKey", {"No"}, true, true}};
  cocuk.row = [seed](uint64_t n, Row& r) {
    auto h = [&](uint64_t c) { return hash(seed, 13, n, c); };
    r[0] = Value::of(static_cast<int64_t>(n + 1));
    r[1] = Value::of(static_cast<int64_t>(n / 3 + 1));
    r[2] = Value::text(text_of(h(2), 6 + h(12) % 115));
    r[3] = Value::real_of(static_cast<double>(h(3) % 100000) / 16);
    r[4] = h(4) % 5 == 0 ? memo_of(h(14)) : Value::null();
  };
  db.tables.push_back(std::move(ana));
  db.tables.push_back(std::move(cocuk));
  db.relationships.push_back({"AnaÇocuk", "Ana", "Çocuk", {"Kod"}, {"AnaKod"}, true});
  return db;
}

}  // namespace fixture
