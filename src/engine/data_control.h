// The data control behind the grid: it holds a database name and a record
// source (a table name), and on Refresh opens that table afresh as a keyset
// (keyset.h). Setting either name opens nothing. The file is opened
// read-only and shared, so other connections may open and change it while
// the grid shows its rows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/keyset.h"

namespace engine {

class DataControl {
 public:
  DataControl();
  ~DataControl();
  DataControl(const DataControl&) = delete;
  DataControl& operator=(const DataControl&) = delete;

  std::string DatabaseName;
  std::string RecordSource;
  std::string Connect = "Access 2000;";
  std::string Caption = "Data1";

  // Opens RecordSource in DatabaseName. No database name is 3024, a table that
  // does not exist 3078, a query or linked table 3251; engine errors pass
  // through. On failure the previous record set stays. An empty record source
  // leaves no record set.
  void Refresh();

  // Lets the record set go, as a refresh of an empty record source does (for
  // a table whose count failed after it was shown).
  void Close();

  // The current record set, or nullptr before the first successful refresh.
  Keyset* Recordset() { return recordset_.get(); }

  // Called around the swap of the record set on each successful Refresh, so a
  // view can reset itself before the old record set goes. An error `after`
  // throws (a view that cannot read the first rows) goes to Refresh's caller,
  // with the new record set in place.
  void on_refresh(std::function<void()> before, std::function<void()> after) {
    before_ = std::move(before);
    after_ = std::move(after);
  }

 private:
  std::unique_ptr<Keyset> recordset_;
  std::function<void()> before_, after_;
};

}  // namespace engine
