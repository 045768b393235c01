// A table's definition as the file stores it: columns (with the numbers that
// locate their bytes in a row), indexes, the usage maps of its pages, and its
// foreign-key references. A plain value type, read from the table definition
// pages (TDEF), which may continue on further pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/page_cache.h"

namespace jet {

enum class ColumnType : uint8_t {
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
  kComplex = 0x12,   // ACE: attachment, multi-value, version history
  kBigInt = 0x13,    // ACE: Large Number
  kDateTimeExt = 0x14,  // ACE: Date/Time Extended, 42 ASCII bytes
};

// The name of a type as the golden dumps and the tools spell it
// ("long", "text", ...; "unknown" for codes without a meaning).
const char* type_name(uint8_t type_code);

// A page and row number packed as the file does: page in the upper 24 bits.
struct PageRow {
  uint32_t page = 0;
  uint8_t row = 0;
  static PageRow from_u32(uint32_t v) { return {v >> 8, static_cast<uint8_t>(v & 0xFF)}; }
  bool empty() const { return page == 0; }
};

namespace column_flag {
inline constexpr uint8_t kFixed = 0x01;
inline constexpr uint8_t kNullable = 0x02;
inline constexpr uint8_t kAutoLong = 0x04;
inline constexpr uint8_t kAutoGuid = 0x40;
inline constexpr uint8_t kHyperlink = 0x80;
// In the extended flags (ACE): a calculated column, whose row holds the
// stored result of its expression.
inline constexpr uint8_t kCalculated = 0xC0;
}  // namespace column_flag

struct Column {
  std::string name;          // UTF-8
  uint8_t type_code = 0;     // see ColumnType; unknown codes are kept
  uint16_t number = 0;       // selects the null-mask bit; counts deleted columns
  uint16_t var_index = 0;    // slot in the row's variable offset table
  uint16_t fixed_offset = 0; // meaningful only for fixed columns
  uint16_t length = 0;       // declared size in bytes (0 for memo/OLE)
  uint8_t flags = 0;
  uint8_t precision = 0;     // numeric only
  uint8_t scale = 0;         // numeric only
  uint16_t sort_order = 0;   // text/memo only
  uint8_t sort_version = 0;  // text/memo, Jet 4 and ACE: 0 legacy, 1 the 2010 "General"
  uint16_t code_page = 0;    // Jet 3 text only
  uint8_t ext_flags = 0;     // Jet 4 and ACE
  uint32_t complex_id = 0;   // complex columns: the MSysComplexColumns row
  // Calculated columns: the type of the stored result (the column's
  // ResultType property); otherwise type_code.
  uint8_t result_type = 0;

  ColumnType type() const { return static_cast<ColumnType>(type_code); }
  bool fixed() const { return flags & column_flag::kFixed; }
  bool autonumber() const;
  bool nullable() const { return flags & column_flag::kNullable; }
  bool long_value() const { return type_code == 0x0B || type_code == 0x0C; }
  bool calculated() const { return (ext_flags & column_flag::kCalculated) != 0; }
  // The type the values are read as: the result type of a calculated column.
  uint8_t value_type() const { return calculated() ? result_type : type_code; }
};

struct IndexColumn {
  uint16_t column_number = 0;
  bool ascending = true;
};

namespace index_flag {
inline constexpr uint8_t kUnique = 0x01;
inline constexpr uint8_t kIgnoreNulls = 0x02;
inline constexpr uint8_t kRequired = 0x08;
}  // namespace index_flag

// A physical index: its own tree of pages.
struct RealIndex {
  std::vector<IndexColumn> columns;
  PageRow usage_map;
  uint32_t root_page = 0;
  uint8_t flags = 0;
  uint32_t unique_count = 0;
  uint32_t count_block_offset = 0;  // where the unique count lives in the TDEF buffer
};

// A named index as the user sees it; several may share one real index.
struct LogicalIndex {
  std::string name;
  uint32_t number = 0;
  uint32_t real_index = 0;
  uint8_t related_side = 0;     // 1 = this table is the parent side
  int32_t other_index = -1;     // index number in the other table, -1 when none
  uint32_t other_table_page = 0;
  bool cascade_update = false;
  bool cascade_delete = false;
  uint8_t kind = 0;             // 0 normal, 1 primary key, 2 foreign key

  bool foreign_key() const { return kind == 2 && other_index != -1; }
};

struct LongValueMaps {
  uint16_t column_number = 0;
  PageRow owned;
  PageRow free;
};

struct TableDef {
  uint32_t page = 0;             // first TDEF page
  std::vector<uint32_t> pages;   // every TDEF page, first one first
  uint32_t row_count = 0;
  uint32_t autonumber = 0;
  uint8_t table_type = 0;
  uint16_t max_columns = 0;
  uint16_t var_columns = 0;
  std::vector<Column> columns;   // in column order (by column number)
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> logical_indexes;
  PageRow owned_pages;
  PageRow free_pages;
  std::vector<LongValueMaps> long_value_maps;

  // Position in `columns` of the column named `name` (case-insensitive), or -1.
  int find_column(std::string_view name) const;
  bool has_calculated_columns() const;
};

// Reads the definition whose first page is `page`. A page that is not a table
// definition, a broken continuation chain or any count or length that does not
// fit the pages is error 3049.
TableDef read_table_def(PageCache& cache, uint32_t page);

}  // namespace jet
