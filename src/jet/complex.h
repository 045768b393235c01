// Complex columns (ACE): attachments, multi-value and version-history
// columns. A row holds only a 4-byte complex key; its values are the rows of
// the column's hidden flat table whose key column (`_<column>`) holds it, in
// the order of the flat table's own AutoNumber id. MSysComplexColumns ties
// the column's ComplexID to the flat table and to a template table whose
// columns tell the kind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/catalog.h"
#include "jet/page_cache.h"
#include "jet/row.h"
#include "jet/table_def.h"

namespace jet {

enum class ComplexKind : uint8_t { kAttachment, kMultiValue, kVersionHistory, kUnsupported };
// "attachment", "multi_value", "version_history", "unsupported".
const char* complex_kind_name(ComplexKind kind);

struct ComplexColumn {
  ComplexKind kind = ComplexKind::kUnsupported;
  std::string flat_table;  // the hidden flat table's name
  uint32_t flat_page = 0;  // its definition page
  uint8_t value_type = 0;  // multi-value: the type code of the values
};

// Describes the complex column `column` of a table. Error 3049 when its
// ComplexID names no MSysComplexColumns row or that row no local table.
ComplexColumn describe_complex_column(PageCache& cache, const std::vector<CatalogObject>& catalog,
                                      const Column& column);

// The flat-table rows of one complex column, gathered by one scan of the
// flat table and found by complex key. Keeps references to `cache`.
class ComplexValues {
 public:
  ComplexValues(PageCache& cache, const ComplexColumn& column, const std::string& column_name);
  ComplexValues(const ComplexValues&) = delete;
  ComplexValues& operator=(const ComplexValues&) = delete;

  const TableDef& flat() const { return *flat_; }
  // The flat rows holding `key`, in increasing order of their id.
  const std::vector<RowId>& rows_of(int64_t key) const;
  // A cursor over the flat table that has been moved (seek) to `row`.
  RowCursor& at(RowId row);
  // Positions in flat().columns of the template's columns (all but the key
  // and the id), in column order.
  const std::vector<size_t>& value_columns() const { return value_columns_; }

 private:
  std::unique_ptr<TableDef> flat_;
  std::unique_ptr<RowCursor> cursor_;
  std::map<int64_t, std::vector<RowId>> rows_;
  std::vector<size_t> value_columns_;
};

}  // namespace jet
