// Emptying a table with complex columns also deletes their values: the rows
// of each column's hidden flat table whose key a deleted row held, with
// their long values and index entries, as any deleted row goes. When a table
// is emptied whole and its column is the only one keeping values in a flat
// table, every row of that flat table goes. The owner's last complex key
// stays as it is, as AutoNumber counters do.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/flat_links.h"
#include "jet/referential.h"
#include "jet/transaction.h"

namespace jet {

// The flat tables whose every row goes when every row of their owner goes:
// one deletion of all rows per complex column in `links`. nullopt when one of
// them also keeps another column's values (its rows are then matched by key)
// or is not a table of the catalog.
std::optional<std::vector<TableDeletion>> flat_tables_going_whole(Database& db, const std::vector<FlatLink>& links);

// The complex keys a deletion removes, gathered as it deletes the rows.
struct ComplexKeys {
  std::vector<size_t> columns;              // positions of the complex columns whose keys are wanted
  std::vector<std::vector<uint32_t>> keys;  // by position in `columns`
};

class FlatRowDeletion {
 public:
  explicit FlatRowDeletion(Database& db) : db_(db) {}

  // Before `t`'s rows are deleted: which complex keys to gather from them.
  ComplexKeys keys_wanted(const TableDeletion& t);
  // After: the keys gathered for `t`.
  void add(const TableDeletion& t, ComplexKeys keys);
  // Instead: `t` and its flat tables were emptied whole by giving their pages
  // back, so no flat row of its columns is left to delete.
  void given_back(const TableDeletion& t);
  // Deletes the flat-table rows of every key gathered, inside `tx`.
  void delete_flat_rows(Transaction& tx);

 private:
  struct Flat {
    std::string name;
    size_t key_position = 0;
    bool all = false;
    bool given_back = false;
    std::vector<uint32_t> keys;
  };
  Database& db_;
  std::map<uint32_t, std::vector<FlatLink>> columns_;  // by owner page
  std::map<uint32_t, Flat> flats_;                          // by flat table page
};

}  // namespace jet
