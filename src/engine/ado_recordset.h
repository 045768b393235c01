// A forward-only record set in the shape the schema reader uses: test EOF,
// read a field of the current row by name as text, move to the next row,
// close. Schema rowsets are small, so the rows are held as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ado {

class Field {
 public:
  explicit Field(const std::optional<std::string>& value) : value_(value) {}
  // The value as text; a NULL reads as an empty text.
  std::string Value() const { return value_.value_or(std::string()); }
  bool IsNull() const { return !value_.has_value(); }

 private:
  const std::optional<std::string>& value_;
};

class Recordset {
 public:
  using Row = std::vector<std::optional<std::string>>;

  Recordset(std::vector<std::string> field_names, std::vector<Row> rows);

  // EOF is a macro of the C library, hence the spelling.
  bool Eof() const;
  // The named field (letter case ignored) of the current row. No current row
  // is error 3021, an unknown name 3265, a closed record set 3704.
  Field Fields(std::string_view name) const;
  void MoveNext();
  void Close();

  const std::vector<std::string>& field_names() const { return names_; }

 private:
  void check_open() const;

  std::vector<std::string> names_;
  std::vector<Row> rows_;
  size_t current_ = 0;
  bool open_ = true;
};

}  // namespace engine::ado
