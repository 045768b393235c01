// The hidden tables an ACE file needs for its complex columns: the catalog of
// complex columns (MSysComplexColumns), one template table per kind of value
// (MSysComplexType_*), and one flat table per complex column holding its
// values, each tied to its owning row by the row's complex key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture_builder.h"

namespace fixture {

inline constexpr uint32_t kComplexColumnsFlags = 0x80000000;
inline constexpr uint32_t kTemplateFlags = 0x80030000;
inline constexpr uint32_t kFlatTableFlags = 0x800A0000;

// One complex column and the tables that describe it, as positions in the
// list of all tables.
struct ComplexLink {
  size_t owner = 0;    // the user table
  size_t column = 0;   // position of the column in the owner
  size_t template_table = 0;
  size_t flat = 0;
  uint32_t complex_id = 0;  // 1, 2, ... in table and column order
};

struct ComplexTables {
  std::vector<Table> tables;     // MSysComplexColumns, the templates, the flat tables
  std::vector<uint32_t> flags;   // catalog flags of each
  std::vector<ComplexLink> links;
};

// Throws when a table of a Jet 4 file has a complex, Large Number or Date/Time
// Extended column.
void refuse_ace_columns(const std::vector<Table>& all);

// The tables to append to `all` (whose user tables hold the complex columns);
// positions in the links count from all.size(). The flat tables' rows call
// the columns' value functions, which must outlive the build.
ComplexTables complex_tables(const std::vector<Table>& all);

// MSysComplexColumns' rows, once every table's definition page is known.
std::vector<Row> complex_column_rows(const std::vector<Table>& all, const std::vector<ComplexLink>& links,
                                     const std::vector<uint32_t>& tdef_pages);

// The hidden flat table's name for a column: f_, 32 hex digits that depend
// on the table and column names, _ and the column name, cut to 64 characters.
std::string flat_table_name(const std::string& table, const std::string& column);

}  // namespace fixture
