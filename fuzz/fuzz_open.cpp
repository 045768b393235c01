// Fuzz target: any byte buffer opened as a database. Every table (ordinary and
// system), every value and the relationships are read; a file the engine
// refuses must say so with jet::Error, and nothing else may escape or crash.
// Then a few tables are emptied, each on its own copy: an emptying that fails
// must leave the copy exactly as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jet/ace_values.h"
#include "jet/complex.h"
#include "jet/database.h"
#include "jet/empty_table.h"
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

// The values of an ACE table's complex columns, as the dump gathers them:
// each row's flat rows, attachments unwrapped.
size_t read_complex(jet::Database& db, const jet::TableDef& def) {
  size_t n = 0;
  std::string data;
  for (size_t p = 0; p < def.columns.size(); ++p) {
    const jet::Column& c = def.columns[p];
    if (c.type() != jet::ColumnType::kComplex || !db.cache().format().ace()) continue;
    const jet::ComplexColumn d = jet::describe_complex_column(db.cache(), db.objects(), c);
    jet::ComplexValues values(db.cache(), d, c.name);
    jet::RowCursor rows = db.rows(def);
    while (rows.next()) {
      const jet::Value key = rows.value(p);
      if (key.kind != jet::ValueKind::kInteger) continue;
      for (const jet::RowId& id : values.rows_of(key.integer)) {
        jet::RowCursor& flat = values.at(id);
        for (size_t v : values.value_columns()) {
          const jet::Value value = flat.value(v);
          n += use(value);
          if (value.kind == jet::ValueKind::kBinary &&
              jet::unwrap_attachment({reinterpret_cast<const uint8_t*>(value.bytes.data()), value.bytes.size()}, data))
            n += data.size();
        }
      }
    }
  }
  return n;
}

size_t read_table(jet::Database& db, const jet::CatalogObject& table) {
  jet::TableDef def = db.table_def(table);
  jet::RowCursor cursor = db.rows(def);
  size_t n = 0;
  bool cut = false;
  while (cursor.next()) {
    for (size_t i = 0; i < def.columns.size(); ++i) n += use(cursor.value(i));
    for (size_t i = 0; i < def.columns.size(); ++i) n += use(cursor.value_prefix(i, 3, cut)) + cut;
  }
  // The grid's row count: slot tables only.
  std::array<uint64_t, 4> live;
  for (size_t i = 0; i < cursor.data_pages().size(); ++i) n += cursor.live_slots_at(i, live);
  return n + read_complex(db, def);
}

// A file over a buffer the caller keeps, so it can see what was written.
// Opened read-only, a write to it is a fault: reading never changes the file.
class BufferFile final : public jet::PageFile {
 public:
  explicit BufferFile(std::vector<uint8_t>& bytes, bool writable = true) : bytes_(bytes), writable_(writable) {}
  const std::string& name() const override { return name_; }
  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  void read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) throw jet::Error(3043, "short read");
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
  }
  void write(uint64_t offset, std::span<const uint8_t> data) override {
    if (!writable_) std::abort();
    // An emptying only rewrites pages that are there; it never grows the file.
    if (offset > bytes_.size() || data.size() > bytes_.size() - offset) std::abort();
    std::memcpy(bytes_.data() + offset, data.data(), data.size());
  }
  void sync() override {}
  bool lock_exclusive() override { return true; }
  void unlock() override {}
  uint64_t version() const override { return 0; }

 private:
  std::vector<uint8_t>& bytes_;
  bool writable_;
  std::string name_ = "fuzz input";
};

// After an emptying that succeeded, the table reads back with no rows (when
// the file still reads at all: a hostile file can share pages between tables).
void check_emptied(std::vector<uint8_t>& copy, const std::string& table) {
  try {
    auto db = jet::Database::open(std::make_unique<BufferFile>(copy));
    jet::TableDef def = db->table_def(db->table(table));
    jet::RowCursor cursor = db->rows(def);
    if (cursor.next()) std::abort();  // a row survived its table's emptying
  } catch (const jet::Error&) {
  }
}

void empty_on_copy(const uint8_t* data, size_t size, const std::string& table) {
  std::vector<uint8_t> copy(data, data + size);
  try {
    auto db = jet::Database::open(std::make_unique<BufferFile>(copy));
    jet::empty_table(*db, table);
  } catch (const jet::Error&) {
    if (copy.size() != size || std::memcmp(copy.data(), data, size) != 0) std::abort();  // a failed emptying wrote
    return;
  }
  check_emptied(copy, table);
}

constexpr size_t kTablesToEmpty = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    auto db = jet::Database::open(std::make_unique<BufferFile>(bytes, false));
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
    size_t emptied = 0;
    for (const jet::CatalogObject* table : db->tables())
      if (emptied++ < kTablesToEmpty) empty_on_copy(data, size, table->name);
  } catch (const jet::Error&) {
  }
  return 0;
}
