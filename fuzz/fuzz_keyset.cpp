// Fuzz target: the keyset the window's grid stands on, over any byte buffer
// opened as a database. For a few tables it counts the live rows from the
// slot tables and seeks rows by number, as scrolling does. When a plain scan
// of the table reads it without an error, the keyset must find the same rows
// in the same order: row i is where the scan's i-th row was, seeks to it, and
// reads the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/keyset.h"
#include "jet/database.h"
#include "jet/error.h"

namespace {

constexpr size_t kTables = 4;      // tables looked at per input
constexpr size_t kCompared = 64;   // rows compared value by value, at the start and the end

void check(bool ok) {
  if (!ok) std::abort();
}

std::unique_ptr<jet::Database> open(const uint8_t* data, size_t size) {
  return jet::Database::open(jet::memory_file(std::vector<uint8_t>(data, data + size), "fuzz input"));
}

// A value with its own copy of the bytes, which the cursor reuses when it moves.
struct Kept {
  jet::Value value;
  std::string bytes;
};

struct ScannedRow {
  jet::RowId id;
  std::vector<Kept> values;
};

// The table's rows by a plain scan; false when the scan met an error.
bool scan(jet::Database& db, const jet::CatalogObject& table, std::vector<ScannedRow>& rows) {
  try {
    jet::TableDef def = db.table_def(table);
    jet::RowCursor cursor = db.rows(def);
    while (cursor.next()) {
      ScannedRow row{cursor.id(), {}};
      if (rows.size() < kCompared)
        for (size_t c = 0; c < def.columns.size(); ++c) {
          jet::Value v = cursor.value(c);
          row.values.push_back({v, std::string(v.bytes)});
        }
      rows.push_back(std::move(row));
    }
    return true;
  } catch (const jet::Error&) {
    return false;
  }
}

bool same(const jet::Value& a, const Kept& kept) {
  const jet::Value& b = kept.value;
  return a.kind == b.kind && a.boolean == b.boolean && a.integer == b.integer && a.precision == b.precision &&
         a.scale == b.scale && a.bytes == kept.bytes && (a.real == b.real || (a.real != a.real && b.real != b.real));
}

void look_at(const uint8_t* data, size_t size, size_t index) {
  std::unique_ptr<jet::Database> db;
  try {
    db = open(data, size);
  } catch (const jet::Error&) {
    check(false);  // it opened a moment ago
  }
  const jet::CatalogObject& table = db->objects()[index];
  std::vector<ScannedRow> rows;
  bool scanned = scan(*db, table, rows);

  std::unique_ptr<engine::Keyset> keyset;
  try {
    keyset = std::make_unique<engine::Keyset>(std::move(db), table);
  } catch (const jet::Error&) {
    return;
  }
  const size_t n = keyset->size();
  if (scanned) check(n == rows.size());
  std::vector<size_t> order;
  for (size_t i = 0; i < n && i < kCompared; ++i) order.push_back(i);
  for (size_t i = n > kCompared ? n - kCompared : kCompared; i < n; ++i) order.push_back(i);
  order.push_back(n);  // past the end
  for (size_t i : order) {
    bool live = false;
    try {
      live = keyset->seek(i);
    } catch (const jet::Error&) {
      check(!scanned);
      continue;
    }
    if (i >= n) {
      check(!live);
      continue;
    }
    if (!scanned) {
      for (size_t c = 0; c < keyset->columns().size(); ++c) {
        try {
          bool cut = false;
          keyset->value(c);
          keyset->value_prefix(c, 3, cut);
        } catch (const jet::Error&) {
        }
      }
      continue;
    }
    check(live);
    check(keyset->location(i) == rows[i].id);
    for (size_t c = 0; c < rows[i].values.size(); ++c) check(same(keyset->value(c), rows[i].values[c]));
  }
  // A drawing pass over a file nobody writes sees no change.
  try {
    check(!keyset->reread());
    keyset->end_pass();
  } catch (const jet::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<size_t> tables;
  try {
    auto db = open(data, size);
    for (size_t i = 0; i < db->objects().size() && tables.size() < kTables; ++i) {
      jet::ObjectKind kind = db->objects()[i].kind;
      if (kind == jet::ObjectKind::kTable) tables.push_back(i);
    }
    // One system table as well, when the user tables leave room.
    for (size_t i = 0; i < db->objects().size() && tables.size() < kTables; ++i)
      if (db->objects()[i].kind == jet::ObjectKind::kSystemTable) {
        tables.push_back(i);
        break;
      }
  } catch (const jet::Error&) {
    return 0;
  }
  for (size_t index : tables) look_at(data, size, index);
  return 0;
}
