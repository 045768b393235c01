/*
 * Walks rows of text cells held in memory, from the first to the last. The position current_ only
 * moves forward, and reaching the row count means the end.
 */
#include "engine/ado_recordset.h"

#include "engine/errors.h"
#include "jet/error.h"
#include "jet/names.h"

namespace engine::ado {

Recordset::Recordset(std::vector<std::string> field_names, std::vector<Row> rows)
    : names_(std::move(field_names)), rows_(std::move(rows)) {}

void Recordset::check_open() const {
  if (!open_) throw jet::Error(err::kObjectClosed, "The record set is closed.");
}

bool Recordset::Eof() const {
  check_open();
  return current_ >= rows_.size();
}

Field Recordset::Fields(std::string_view name) const {
  check_open();
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!jet::same_name(names_[i], name)) continue;
    // Tested after the name matches, so an unknown name is reported as such even at the end.
    if (current_ >= rows_.size())
      throw jet::Error(err::kNoCurrentRecord, "The record set has no current row (it is at its end).");
    // The Field keeps a reference into rows_, so its value must be read before Close clears them.
    return Field(rows_[current_][i]);
  }
  throw jet::Error(err::kItemNotFound, "The record set has no field named " + jet::shown_name(name) + ".");
}

void Recordset::MoveNext() {
  check_open();
  if (current_ >= rows_.size())
    throw jet::Error(err::kNoCurrentRecord, "The record set has no current row (it is at its end).");
  ++current_;
}

void Recordset::Close() {
  check_open();
  open_ = false;
  rows_.clear();
}

}  // namespace engine::ado
