// The complex columns of one table as the dump writes them: the column's kind
// and flat table beside its type, and for each row, in place of the complex
// key it stores, the list of its values from the flat table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/complex.h"
#include "jet/database.h"

namespace jettool {

class ComplexDump {
 public:
  // Describes every complex column of `def` and gathers its flat rows.
  ComplexDump(jet::Database& db, const jet::TableDef& def);
  ~ComplexDump();

  bool is_complex(size_t position) const { return position < columns_.size() && columns_[position] != nullptr; }
  // ,"complex":KIND,"flat_table":NAME[,"value_type":TYPE]
  void append_column_keys(std::string& out, size_t position) const;
  // The row's values for the complex key `key` (null when the key is NULL).
  void append_values(std::string& out, size_t position, const jet::Value& key);

 private:
  struct Column;
  void append_attachment(std::string& out, Column& c, jet::RowCursor& row);
  void append_version(std::string& out, Column& c, jet::RowCursor& row);
  void append_unsupported(std::string& out, Column& c, jet::RowCursor& row);

  std::vector<std::unique_ptr<Column>> columns_;  // by column position; null when not complex
  std::string scratch_, data_;
};

}  // namespace jettool
