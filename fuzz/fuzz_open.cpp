// Fuzz target: any byte buffer opened as a database. Every table (ordinary and
// system), every value and the relationships are read; a file the engine
// refuses must say so with jet::Error, and nothing else may escape or crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"

namespace {

// Uses a value the way the tools do, so the formatting code is fuzzed too.
size_t use(const jet::Value& v) {
  size_t n = 0;
  for (char c : v.bytes) n += static_cast<unsigned char>(c);
  switch (v.kind) {
    case jet::ValueKind::kDateTime: n += jet::format_date_time(v.real).size(); break;
    case jet::ValueKind::kNumeric: n += jet::format_numeric(v.bytes, v.scale).size(); break;
    case jet::ValueKind::kGuid: n += jet::format_guid(v.bytes).size(); break;
    case jet::ValueKind::kCurrency: n += jet::format_currency(v.integer).size(); break;
    case jet::ValueKind::kSingle: n += jet::format_single(static_cast<float>(v.real)).size(); break;
    case jet::ValueKind::kDouble: n += jet::format_double(v.real).size(); break;
    default: break;
  }
  return n;
}

size_t read_table(jet::Database& db, const jet::CatalogObject& table) {
  jet::TableDef def = db.table_def(table);
  jet::RowCursor cursor = db.rows(def);
  size_t n = 0;
  while (cursor.next())
    for (size_t i = 0; i < def.columns.size(); ++i) n += use(cursor.value(i));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto db = jet::Database::open(jet::memory_file(std::vector<uint8_t>(data, data + size), "fuzz input"));
    size_t n = 0;
    for (const jet::CatalogObject& object : db->objects()) {
      if (object.kind != jet::ObjectKind::kTable && object.kind != jet::ObjectKind::kSystemTable) continue;
      try {
        n += read_table(*db, object);
      } catch (const jet::Error&) {
        // One damaged table; the others may still be readable.
      }
    }
    n += db->relationships().size();
    volatile size_t sink = n;
    (void)sink;
  } catch (const jet::Error&) {
  }
  return 0;
}
