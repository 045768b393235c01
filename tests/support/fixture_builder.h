// Writes a Jet 4 or ACE database file from nothing but a description: the header
// page, the catalog (MSysObjects, MSysRelationships), each table's definition
// with its usage maps, data pages, long-value pages, and index trees. Rows come
// from a callback, one at a time, and pages go to the file as they fill, so
// memory does not grow with the row count. The same description always gives
// the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

// Column type codes (complex, Large Number and Date/Time Extended only in ACE files).
enum class Type : uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInteger = 0x03,
  kLong = 0x04,
  kCurrency = 0x05,
  kSingle = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kNumeric = 0x10,
  kComplex = 0x12,  // the row holds its complex key; the values are in a hidden flat table
  kBigInt = 0x13,
  kDateTimeExt = 0x14,  // 42 stored ASCII bytes
};

// Which file the builder writes: Jet 4, or ACE with version byte 2 (Access
// 2007) or 3 (Access 2010). ACE files carry the complex-column system tables.
enum class FileFormat : uint8_t { kJet4 = 1, kAce12 = 2, kAce14 = 3 };

enum class ComplexKind : uint8_t { kAttachment, kMultiValue };

struct Value;
using Row = std::vector<Value>;

// The values of a complex column, each a row of its hidden flat table.
struct ComplexValues {
  ComplexKind kind = ComplexKind::kAttachment;
  Type value_type = Type::kLong;  // multi-value: an indexable type
  uint16_t value_size = 0;        // multi-value text: characters
  uint64_t count = 0;
  // Fills `values` with the n-th value: the owning row's complex key, then
  // the template's columns (attachment: FileURL, FileName, FileType,
  // FileData, FileTimeStamp, FileFlags; multi-value: Value). Values come in
  // the order of their ids; a key and file name (or value) go together once.
  std::function<void(uint64_t n, Row& values)> value;
};

struct Column {
  std::string name;  // UTF-8
  Type type = Type::kLong;
  uint16_t size = 0;         // text: characters (1-255); binary: bytes (1-255)
  bool autonumber = false;   // long only; the table's counter ends at the largest value written
  bool compressed = true;    // text and memo: may use the compressed form when it is shorter
  uint8_t precision = 18;    // numeric only
  uint8_t scale = 0;         // numeric only
  std::shared_ptr<const ComplexValues> complex = {};  // complex only
};

// An index over one or more columns, in ascending order. Indexed text must be
// ASCII letters, digits and inner spaces (the only characters whose sort keys
// the builder knows), at most 255 characters.
struct Index {
  std::string name;
  std::vector<std::string> columns;
  bool primary = false;  // also unique and required
  bool unique = false;
};

// One value of a row. Integer kinds (boolean, byte, integer, long, currency in
// ten-thousandths, numeric unscaled) use `integer`; single, double and
// date/time (days since 1899-12-30) use `real`; text (UTF-8), binary, OLE and
// GUID (16 stored bytes) use `bytes`; Large Number and a complex column's key
// use `integer`; Date/Time Extended uses `bytes`, its 39 characters as stored
// (19 digits of days since 0001-01-01, ':', 12 digits of seconds, 7 digits of
// 100 ns), to which the builder adds the stored trailer.
struct Value {
  enum Kind : uint8_t { kNull, kInteger, kReal, kBytes } kind = kNull;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;

  static Value null() { return {}; }
  static Value of(int64_t v) { return {kInteger, v, 0, {}}; }
  static Value real_of(double v) { return {kReal, 0, v, {}}; }
  static Value text(std::string v) { return {kBytes, 0, 0, std::move(v)}; }
};

// A Row holds one value per column, in column order.

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<Index> indexes;
  uint64_t row_count = 0;
  // Fills `row` with row `n` (0-based); called once per row, in order.
  std::function<void(uint64_t n, Row& row)> row;
  // False when the rows' keys do not come in the order of some index (NULL
  // keys spread through the table): the builder then sorts that table's
  // index entries in memory at any size, not only in small tables.
  bool keys_in_row_order = true;
};

// An enforced relationship: every non-NULL child key must exist in the
// parent, whose key columns must carry a primary or unique index. The builder
// adds the index on the child's columns itself.
struct Relationship {
  std::string name;
  std::string parent, child;
  std::vector<std::string> parent_columns, child_columns;
  bool cascade_delete = false;
};

struct Database {
  std::vector<Table> tables;
  std::vector<Relationship> relationships;
  // Usage maps, the database-wide one included, as bitmap pages (the form
  // large files need) even when the bitmap would fit in its row, so small
  // files exercise that form too.
  bool reference_maps = false;
  // The user tables' rows added in turn (see in_turns in fixture_layout.h),
  // so their data and long-value pages interleave in the file as an
  // application's do; else each table's rows are added whole, one table
  // after another.
  bool rows_in_turns = false;
  FileFormat format = FileFormat::kJet4;
};

struct BuildResult {
  uint64_t pages = 0;
  uint64_t bytes = 0;
};

// Writes the file at `path`, replacing one that is there. Throws
// std::runtime_error when the description cannot be written (a value too
// long, a row that does not fit in a page, a bad name, the 2 GB limit), and
// then leaves no file at `path`.
BuildResult build(const Database& db, const std::filesystem::path& path);

}  // namespace fixture
