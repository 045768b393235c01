// The data control's record set: a keyset over one table. It keeps only the
// location of each row (a RowId, a few bytes), collected in chunks as the
// caller asks for more, and decodes a row's values when the caller moves to
// it. A row deleted after its location was collected no longer seeks and is
// reported as gone, so a view can show it as "#Deleted".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "jet/row.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {
class Database;
struct CatalogObject;
}  // namespace jet

namespace engine {

class Keyset {
 public:
  // Reads the table's definition; the database stays open, read-only, for as
  // long as the keyset lives.
  Keyset(std::unique_ptr<jet::Database> db, const jet::CatalogObject& table);
  ~Keyset();
  Keyset(const Keyset&) = delete;
  Keyset& operator=(const Keyset&) = delete;

  const std::string& table_name() const { return table_name_; }
  const std::vector<jet::Column>& columns() const { return def_->columns; }

  // Rows located so far, and whether every row of the table has been.
  size_t size() const { return keys_.size(); }
  bool complete() const { return complete_; }
  // Locates up to `count` more rows; returns how many were added.
  size_t fetch(size_t count);
  // Ends the collection where it is (after a read error the caller chose to
  // absorb); the rows located so far stay.
  void stop_fetching();

  // Makes row `index` (below size()) the current row; false when the row has
  // been deleted since it was located.
  bool seek(size_t index);
  // Forgets the pages read so far, so the next seeks see the file as it is
  // now (another connection may have changed it since). A view calls this
  // once per drawing pass.
  void reread();
  // A value of the current row; text and bytes stay valid until the next seek.
  jet::Value value(size_t column);

 private:
  std::unique_ptr<jet::Database> db_;
  std::string table_name_;
  std::unique_ptr<jet::TableDef> def_;
  std::unique_ptr<jet::RowCursor> scan_;    // walks the table to collect keys
  std::unique_ptr<jet::RowCursor> reader_;  // seeks to the rows being shown
  std::vector<jet::RowId> keys_;
  bool complete_ = false;
  size_t current_ = static_cast<size_t>(-1);
  bool current_live_ = false;
};

}  // namespace engine
