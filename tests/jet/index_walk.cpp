/*
 * Turns disagreements between a database's indexes and its rows into lines of text. For each table
 * and system table, every real index is read into a tree, whose nodes and leaf links are checked
 * before its leaf entries are matched against the rows a cursor gives. The checks append to one
 * shared vector and carry on after a problem, so one damaged page can yield several lines. The
 * engine's own findings come last, and comparing two files is a subtraction of their lists.
 */
#include "index_walk.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "jet/database.h"
#include "jet/index.h"
#include "jet/integrity_check.h"

namespace jet_test {
namespace {

using RowSet = std::set<std::pair<uint32_t, uint16_t>>;

// Looks at the cursor's current row, so next() must have returned true first. Index columns name a
// column by number while the cursor takes a position, hence the search through the definition.
bool all_key_columns_null(jet::RowCursor& rows, const jet::TableDef& def, const jet::RealIndex& index) {
  for (const jet::IndexColumn& k : index.columns)
    for (size_t p = 0; p < def.columns.size(); ++p)
      if (def.columns[p].number == k.column_number && !rows.value(p).is_null()) return false;
  return true;
}

// The last leaf entry below `number`, checking on the way that each node entry
// copies the last entry of its child, as lookups through the nodes rely on.
const jet::IndexEntry* last_below(const jet::IndexTree& tree, uint32_t number, const std::string& where,
                                  std::vector<std::string>& problems) {
  const jet::IndexPage& page = tree.pages.at(number);
  // An empty leaf gives null, which the calling node reports as a failed copy.
  if (page.leaf) return page.entries.empty() ? nullptr : &page.entries.back();
  for (const jet::IndexEntry& e : page.entries) {
    const jet::IndexEntry* last = last_below(tree, e.child, where, problems);
    if (!last || last->key != e.key || !(last->row == e.row))
      problems.push_back(where + "node page " + std::to_string(number) + " does not copy the last entry of page " +
                         std::to_string(e.child));
  }
  if (page.tail == 0) problems.push_back(where + "node page " + std::to_string(number) + " has no tail page");
  // The tail child holds the entries after those of the last listed child, and no node entry
  // copies its last one. With children A and B listed and C as tail, A and B are compared and C's
  // last entry is handed up.
  return page.tail ? last_below(tree, page.tail, where, problems) : nullptr;
}

// Leaves, in tree order, must link to each other through prev and next.
void check_leaf_chain(const jet::IndexTree& tree, const std::string& where, std::vector<std::string>& problems) {
  std::vector<uint32_t> leaves;
  std::function<void(uint32_t)> visit = [&](uint32_t n) {
    const jet::IndexPage& p = tree.pages.at(n);
    if (p.leaf) return leaves.push_back(n);
    for (const jet::IndexEntry& e : p.entries) visit(e.child);
    if (p.tail) visit(p.tail);
  };
  visit(tree.root);
  for (size_t i = 0; i < leaves.size(); ++i) {
    const jet::IndexPage& p = tree.pages.at(leaves[i]);
    // Zero means no neighbour. For leaves 7, 9, 12, page 7 needs prev 0 and next 9, page 9 needs 7
    // and 12, and page 12 needs 9 and 0.
    if (p.prev != (i ? leaves[i - 1] : 0) || p.next != (i + 1 < leaves.size() ? leaves[i + 1] : 0))
      problems.push_back(where + "leaf page " + std::to_string(leaves[i]) + " is linked out of order");
    // A single empty leaf is accepted, as an index without entries still has its root.
    if (p.entries.empty() && leaves.size() > 1) problems.push_back(where + "an empty leaf is still in the tree");
  }
}

void check_index(jet::Database& db, const std::string& table, const jet::TableDef& def, size_t i,
                 std::vector<std::string>& problems) {
  const jet::RealIndex& index = def.real_indexes[i];
  auto tree = jet::read_index([&](uint32_t n) { return db.cache().page(n); }, db.cache().format(), def.page,
                              index.root_page);
  std::string where = table + " index " + std::to_string(i) + ": ";
  last_below(tree, tree.root, where, problems);
  check_leaf_chain(tree, where, problems);
  RowSet entries;
  for (size_t k = 0; k < tree.leaf_entries.size(); ++k) {
    const jet::IndexEntry& e = tree.leaf_entries[k];
    if (!entries.insert({e.row.page, e.row.row}).second) problems.push_back(where + "a row has two entries");
    // Entries of one key value follow in row-pointer order, as Access and
    // Jackcess keep them; a wrongly rebuilt pointer breaks that order.
    if (k > 0) {
      const jet::IndexEntry& p = tree.leaf_entries[k - 1];
      // Equality counts as out of order too. Under one key, row 2 of page 5 followed by row 1 of
      // page 5 is reported.
      if (std::tie(p.key, p.row.page, p.row.row) >= std::tie(e.key, e.row.page, e.row.row))
        problems.push_back(where + "entries out of key order");
    }
  }
  jet::RowCursor rows = db.rows(def);
  bool ignores_nulls = index.flags & jet::index_flag::kIgnoreNulls;
  while (rows.next()) {
    // Erasing comes before the null test, so a listed row with an all-null key is also taken off
    // the set. What remains after the loop matches no live row.
    bool listed = entries.erase({rows.id().page, rows.id().row}) != 0;
    if (!listed && !(ignores_nulls && all_key_columns_null(rows, def, index)))
      problems.push_back(where + "a live row has no entry");
  }
  if (!entries.empty()) problems.push_back(where + std::to_string(entries.size()) + " entries point to no live row");
}

// Readers that show a table's size take it from the definition.
void check_row_count(jet::Database& db, const std::string& table, const jet::TableDef& def,
                     std::vector<std::string>& problems) {
  size_t live = 0;
  for (jet::RowCursor rows = db.rows(def); rows.next();) ++live;
  if (def.row_count != live)
    problems.push_back(table + ": stored row count " + std::to_string(def.row_count) + " but " + std::to_string(live) +
                       " rows");
}

}  // namespace

std::vector<std::string> index_problems(const std::filesystem::path& file) {
  std::vector<std::string> problems;
  auto db = jet::Database::open(file.string());
  for (const jet::CatalogObject& o : db->objects()) {
    if (o.kind != jet::ObjectKind::kTable && o.kind != jet::ObjectKind::kSystemTable) continue;
    jet::TableDef def = db->table_def(o);
    if (o.kind == jet::ObjectKind::kTable) check_row_count(*db, o.name, def, problems);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) check_index(*db, o.name, def, i, problems);
  }
  for (const jet::Finding& f : jet::integrity_faults(*db))
    problems.push_back("check: page " + std::to_string(f.page) + ": " + f.description);
  return problems;
}

std::vector<std::string> new_problems(const std::filesystem::path& changed, const std::filesystem::path& original) {
  std::vector<std::string> before = index_problems(original), now = index_problems(changed);
  // Problems match by their whole text: if 3 entries pointing to no live row become 4, the line is
  // new.
  std::erase_if(now, [&](const std::string& p) { return std::find(before.begin(), before.end(), p) != before.end(); });
  return now;
}

}  // namespace jet_test
