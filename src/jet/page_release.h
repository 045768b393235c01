// Giving back the pages of a table whose every row goes. Instead of deleting
// its rows one by one, the write rewrites only what describes the table: the
// row count and unique-entry counts become 0 (the autonumber stays), each
// index root becomes the empty leaf a new index has, and the table's data
// pages, the long-value pages only its rows use and its index pages other
// than the roots are taken out of its usage maps and marked free in the
// database-wide map, where Access's allocator finds them. Those pages are not
// journaled: they stay as they were until the commit, then are wiped (see
// wipe.h). A table that keeps a row keeps its pages.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "jet/referential.h"
#include "jet/transaction.h"

namespace jet {

class PageRelease {
 public:
  // `plan` is the emptying's plan; the pages every other table uses are
  // gathered here, so that none of them is ever given back.
  PageRelease(Transaction& tx, const std::map<uint32_t, TableDeletion>& plan);

  // Deletes every row of the table by giving its pages back, and with them
  // the pages of the flat tables of its complex columns, whose every row
  // goes too; false, with nothing changed, when the table keeps a row, a
  // flat table keeps another column's values, or a page cannot be given back
  // (the caller then deletes its rows, and their flat rows, in place).
  bool give_back(const TableDeletion& deletion);

  // Commits the write; the list of pages to wipe is made durable before the
  // commit point, and the pages are wiped after it.
  void commit();

  const std::vector<uint32_t>& freed() const { return freed_; }

 private:
  // What a table gives back, and its rows on pages it keeps.
  struct Pages {
    std::vector<uint32_t> data, index;
    std::vector<PageRow> overflow_in_place;
    std::map<uint32_t, std::vector<uint8_t>> long_value_rows;  // by page
    std::vector<uint32_t> free_map;  // of data and index, the ones made bitmap pages of page 1's map
  };
  // nullopt when a row stays or a page cannot be given back.
  std::optional<Pages> pages_to_give_back(const TableDeletion& deletion);
  void apply(const TableDef& def, const Pages& pages);
  // Every page the group gives back, with the member that gives it,
  // ascending (by page, then member).
  static std::vector<std::pair<uint32_t, size_t>> given_back_in_order(const std::vector<Pages>& all);
  // Whether no page is given back twice, nor given back by one table of a
  // group while another zeroes a row on it; `freed` is given_back_in_order(all).
  static bool disjoint(const std::vector<Pages>& all, const std::vector<std::pair<uint32_t, size_t>>& freed);
  bool free_able(uint32_t page);
  // Adds the pages to freed_, which stays ascending.
  void add_freed(std::vector<uint32_t> pages);
  // Gives back the long-value pages whose every live row is a value of the
  // tables given back; their rows on the pages kept are zeroed in place.
  void settle_long_values();

  Transaction& tx_;
  bool usable_ = true;            // every other table's pages are known
  std::vector<bool> in_use_;      // pages another object uses (or that are never freed)
  std::vector<uint32_t> freed_;   // ascending (each once after commit()'s unique)
  std::vector<uint32_t> checked_; // pages whose committed bytes the wipe list records
  // The flat tables that go whole with each table that may lose every row
  // (by its definition page), for tables with complex columns whose flat
  // tables are theirs alone.
  std::map<uint32_t, std::vector<TableDeletion>> whole_flats_;
  std::map<uint32_t, std::vector<uint8_t>> long_value_rows_;  // of the tables given back, by page
  std::vector<PageRow> long_value_maps_;  // their maps that may list a long-value page
};

}  // namespace jet
