// How the fixture builder lays out one table: column numbers and fixed
// offsets, the physical and logical indexes (those relationships need
// included), the bytes of the table definition and of each row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fixture_pages.h"

namespace fixture {

struct ColumnLayout {
  bool fixed = false;
  uint16_t fixed_offset = 0;
  uint16_t var_index = 0;
  uint16_t length = 0;  // the descriptor's length field
  uint32_t complex_id = 0;  // complex columns: the MSysComplexColumns row
};

struct IndexLayout {
  std::string name;
  std::vector<size_t> columns;  // positions in the table
  bool unique = false, primary = false;
  std::unique_ptr<IndexWriter> writer;
  uint32_t root = 0;
  uint64_t distinct = 0;
};

struct LogicalLayout {
  std::string name;
  uint32_t real = 0;
  uint8_t kind = 0;  // 0 normal, 1 primary key, 2 relationship
  uint8_t side = 0;  // 1 parent, 2 child
  int32_t other_index = -1;
  size_t other_table = 0;  // position in the list of layouts
  bool cascade_delete = false;
};

struct TableLayout {
  const Table* table = nullptr;
  bool system = false;
  std::vector<ColumnLayout> columns;
  uint16_t var_count = 0, fixed_size = 0;
  std::vector<IndexLayout> reals;
  std::vector<LogicalLayout> logicals;
  std::vector<size_t> long_columns;  // positions of memo and OLE columns
  std::vector<RowPage> long_pages;   // by position in long_columns
  std::vector<PageSet> long_owned;
  std::vector<uint32_t> tdef_pages;
  uint32_t holder_page = 0;
  PageSet owned;
  uint64_t rows = 0;
  int64_t autonumber = 0;
  int64_t last_complex_key = 0;  // the largest complex key of its rows
};

// Layouts of `tables` (the first two are the system tables), relationships
// resolved to index pairs. Throws on an unknown name or a parent key without
// a unique index.
std::vector<TableLayout> plan_layouts(const std::vector<Table>& tables, const std::vector<Relationship>& relationships);

// The logical definition buffer (all pages joined, continuation headers left
// out); page numbers and counts not known yet are written as zeros.
std::string tdef_bytes(const TableLayout& l, const std::vector<TableLayout>& all);
size_t tdef_page_count(size_t bytes);

// The bytes of one row. `long_value(i, data)` stores the data of the i-th
// long-value column and returns its in-row part.
using LongValueFn = std::function<std::string(size_t, const std::string&)>;
std::string encode_row(const TableLayout& l, const Row& row, const LongValueFn& long_value);

}  // namespace fixture
