#include "jet/referential.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "jet/error.h"
#include "jet/index.h"
#include "jet/names.h"
#include "jet/table_pages.h"

namespace jet {
namespace {

// A relationship seen from the parent's side of the file's own definitions.
struct Link {
  uint32_t parent = 0, child = 0;
  const RealIndex* parent_index = nullptr;
  const RealIndex* child_index = nullptr;
  bool cascade = false;
  // A text key column is sorted under different orders in the two tables
  // (say the legacy and the 2010 "General" one of an ACE file): the same
  // text then has different key bytes, which must not be compared.
  bool text_orders_differ = false;
};

const Column* column_numbered(const TableDef& def, uint16_t number) {
  for (const Column& c : def.columns)
    if (c.number == number) return &c;
  return nullptr;
}

bool text_orders_differ(const TableDef& parent, const RealIndex& parent_index, const TableDef& child,
                        const RealIndex& child_index) {
  const size_t n = std::min(parent_index.columns.size(), child_index.columns.size());
  for (size_t i = 0; i < n; ++i) {
    const Column* a = column_numbered(parent, parent_index.columns[i].column_number);
    const Column* b = column_numbered(child, child_index.columns[i].column_number);
    if (!a || !b) continue;
    const bool text = (a->type_code == 0x0A || a->type_code == 0x0C) && (b->type_code == 0x0A || b->type_code == 0x0C);
    if (text && (a->sort_order != b->sort_order || a->sort_version != b->sort_version)) return true;
  }
  return false;
}

class Planner {
 public:
  explicit Planner(Database& db) : db_(db) {}

  TableDeletion& table(uint32_t page) {
    auto it = tables_.find(page);
    if (it != tables_.end()) return it->second;
    const CatalogObject* object = nullptr;
    for (const CatalogObject& o : db_.objects())
      if ((o.kind == ObjectKind::kTable || o.kind == ObjectKind::kSystemTable) && o.tdef_page == page) object = &o;
    if (!object) damaged(page, "a relationship refers to a table that is not in the catalog");
    TableDeletion t{object->name, db_.table_def(*object), {}, 0};
    return tables_.emplace(page, std::move(t)).first->second;
  }

  // Every row of the table; they are found when they are deleted.
  void delete_all(uint32_t page) { table(page).all = true; }

  // The rows of every table the plan deletes some rows from.
  void count_rows() {
    for (auto& [page, t] : tables_) {
      if (t.all || t.rows.empty() || !t.null_key_columns.empty() || counted_.count(page)) continue;
      RowCursor rows = db_.rows(t.def);
      while (rows.next()) ++t.live_rows;
    }
  }

  // Links in which `page` is the parent.
  std::vector<Link> links_from(uint32_t page) {
    std::vector<Link> links;
    TableDeletion& parent = table(page);
    for (const LogicalIndex& l : parent.def.logical_indexes) {
      if (!l.foreign_key() || l.related_side != 1) continue;
      TableDeletion& child = table(l.other_table_page);
      const LogicalIndex* other = nullptr;
      for (const LogicalIndex& c : child.def.logical_indexes)
        if (static_cast<int64_t>(c.number) == l.other_index && c.foreign_key()) other = &c;
      if (!other)
        damaged(l.other_table_page,
                "relationship index " + shown_name(l.name) + " has no counterpart in " + shown_name(child.name));
      const RealIndex& parent_index = tables_.at(page).def.real_indexes[l.real_index];
      const RealIndex& child_index = child.def.real_indexes[other->real_index];
      links.push_back({page, l.other_table_page, &parent_index, &child_index, l.cascade_delete || other->cascade_delete,
                       text_orders_differ(tables_.at(page).def, parent_index, child.def, child_index)});
    }
    return links;
  }

  // Child rows that reference a row the plan removes from the parent, sorted.
  // `every_row` tells that they are all the rows a scan of the child finds.
  std::vector<uint64_t> referencing_rows(const Link& link, bool& every_row) {
    std::vector<uint64_t> out = named_rows(link);
    drop_null_keys(tables_.at(link.child), key_columns(link), out, every_row);
    return out;
  }

  // The same, but the rows with a NULL key are not dropped yet (the deletion
  // drops them as it scans the table).
  std::vector<uint64_t> named_rows(const Link& link) {
    TableDeletion& parent = tables_.at(link.parent);
    bool invert = orders_differ(link);
    std::vector<uint64_t> out;
    // A parent emptied whole takes every key it holds: the two indexes are
    // walked side by side, so neither is held in memory.
    if (!parent.all || invert || !matching_rows(link, out)) {
      out.clear();
      out.shrink_to_fit();
      out = referencing_in_memory(link, invert);
    }
    sort_unique(out);
    out.shrink_to_fit();  // it may be held through the deletion
    return out;
  }

  // Positions in the child's columns of the link's key columns.
  std::vector<size_t> key_columns(const Link& link) { return positions(tables_.at(link.child).def, *link.child_index); }

  // For a parent emptied whole, through a cascading relationship: whether
  // every row of the child goes, read from both tables' rows, not from their
  // indexes (which may be stale): each child row's key columns hold no NULL
  // and the key of some row of the parent. Keys are compared so only when
  // they are stored integers of the same types on both sides; false for the
  // rest, and whenever a row stays, which the caller then settles as before.
  // A child row holding a key that no parent row holds is error 3049.
  // The reads are kept for giving the pages back.
  bool goes_whole(const Link& link) {
    TableDeletion& parent = tables_.at(link.parent);
    TableDeletion& child = tables_.at(link.child);
    if (!parent.all || link.child == link.parent) return false;
    std::vector<size_t> from = positions(parent.def, *link.parent_index);
    std::vector<size_t> to = positions(child.def, *link.child_index);
    if (from.size() != link.parent_index->columns.size() || to.size() != link.child_index->columns.size() ||
        from.size() != to.size() || !packable_key(parent.def, from) || !packable_key(child.def, to))
      return false;
    for (size_t i = 0; i < from.size(); ++i)
      if (parent.def.columns[from[i]].type_code != child.def.columns[to[i]].type_code) return false;
    if (index_lists_a_null_key_first(link)) return false;

    ScanOptions parent_rows = release_options(parent.def);
    parent_rows.key_columns = std::move(from);
    parent_rows.keep_keys = true;
    RowCursor parent_pages = db_.rows(parent.def);
    auto keys = std::make_shared<TableScan>(scan_table(db_, parent.def, parent_pages.data_pages(), parent_rows));

    ScanOptions child_rows = release_options(child.def);
    child_rows.key_columns = std::move(to);
    child_rows.among = &keys->keys;
    RowCursor child_pages = db_.rows(child.def);
    TableScan found = scan_table(db_, child.def, child_pages.data_pages(), child_rows);
    keys->keys.clear();
    if (!parent.scan) parent.scan = std::move(keys);
    // Under an enforced relationship every key a child row holds is a
    // parent's: one that is not (whatever the child's index says of it)
    // shows the file damaged.
    if (found.key_of_none)
      damaged(child.def.page, "a row of " + shown_name(child.name) + " holds a key that no row of " +
                                  shown_name(parent.name) + " holds, under an enforced relationship");
    bool whole = found.complete();
    child.scan = std::make_shared<const TableScan>(std::move(found));
    return whole;
  }

  // Settles a deletion whose NULL keys were left to its scan: they are
  // dropped now, as another relationship reaches the table.
  void settle(uint32_t page) {
    TableDeletion& t = tables_.at(page);
    if (t.null_key_columns.empty() || t.key_match) return;
    std::vector<size_t> columns;
    columns.swap(t.null_key_columns);
    bool every_row = false;
    drop_null_keys(t, columns, t.rows, every_row);
    if (every_row) {
      t.all = true;
      std::vector<uint64_t>().swap(t.rows);
    }
  }

  // Rows with a NULL key column reference nothing. One scan of the child
  // finds them, and counts the child's rows on the way.
  void drop_null_keys(TableDeletion& child, const std::vector<size_t>& key_columns, std::vector<uint64_t>& out,
                      bool& every_row) {
    every_row = false;
    if (out.empty()) return;
    std::vector<bool> seen(out.size()), null_key(out.size());
    size_t live = 0;
    // The scan goes in page order as a rule, and so do the sorted keys: the
    // search walks on from where the last one ended, and only a row that
    // comes before the last one searches all the keys.
    size_t next = 0;
    uint64_t last = 0;
    for (RowCursor scan = db_.rows(child.def); scan.next();) {
      ++live;
      uint64_t key = row_key(scan.id());
      if (key < last) next = static_cast<size_t>(std::lower_bound(out.begin(), out.end(), key) - out.begin());
      last = key;
      while (next < out.size() && out[next] < key) ++next;
      if (next == out.size() || out[next] != key) continue;
      size_t i = next;
      seen[i] = true;
      for (size_t p : key_columns) null_key[i] = null_key[i] || scan.value(p).is_null();
    }
    if (counted_.insert(child.def.page).second) child.live_rows = live;
    // A row the scan did not reach is looked up on its own, as the index names it.
    RowCursor rows = db_.rows(child.def);
    size_t kept_rows = 0, kept_seen = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      bool null = seen[i] ? null_key[i] : has_null_key(rows, key_columns, row_of(out[i]));
      if (null) continue;
      out[kept_rows++] = out[i];
      kept_seen += seen[i];
    }
    out.resize(kept_rows);
    every_row = kept_seen == live && kept_rows == live;
  }

  std::map<uint32_t, TableDeletion> take() { return std::move(tables_); }

 private:
  Page page(uint32_t n) { return db_.cache().page(n); }

  // Whether the child's index, read no further than its first entry, shows
  // a row whose first key column is NULL (in an ascending column a NULL's
  // flag byte, 0x00, sorts before every value's). Such a row stays, so the
  // child's rows need not be read to learn whether it goes whole: its rows
  // are deleted in place, which is right whatever the index says. The index
  // is never trusted the other way: a table goes whole only by its rows.
  bool index_lists_a_null_key_first(const Link& link) {
    const RealIndex& index = *link.child_index;
    if (index.columns.empty() || !index.columns[0].ascending) return false;
    try {
      IndexScan refs([this](uint32_t n) { return page(n); }, db_.cache().format(), link.child, index.root_page);
      return refs.next_entry() && !refs.entry().key.empty() && static_cast<uint8_t>(refs.entry().key[0]) == 0x00;
    } catch (const Error&) {
      return false;  // a damaged index decides nothing; the rows do
    }
  }

  // Positions in the table's columns of the index's key columns.
  static std::vector<size_t> positions(const TableDef& def, const RealIndex& index) {
    std::vector<size_t> out;
    for (const IndexColumn& k : index.columns)
      for (size_t p = 0; p < def.columns.size(); ++p)
        if (def.columns[p].number == k.column_number) out.push_back(p);
    return out;
  }

  // Child rows whose key some row of the parent holds, found by walking the
  // parent's and the child's index side by side in key order (so the rows
  // come in the child's index order, not sorted).
  // False when either index turns out not to be in key order, and the
  // caller matches the keys in memory instead.
  bool matching_rows(const Link& link, std::vector<uint64_t>& out) {
    return walk_matches(link, [&](uint64_t row) { out.push_back(row); });
  }

 public:
  // For a parent emptied whole: how many child rows the two indexes match,
  // and the sum of their row_hash(), without listing them. False where the
  // rows must be listed instead (see matching_rows).
  bool count_matches(const Link& link, TableDeletion::KeyMatch& match) {
    if (!tables_.at(link.parent).all || orders_differ(link)) return false;
    match = {};
    return walk_matches(
        link,
        [&](uint64_t row) {
          ++match.rows;
          match.hash_sum += row_hash(row);
        },
        &match.index_rows);
  }

  // Whether `link` is the only relationship in which its child is the
  // referencing table.
  bool only_relationship_into(const Link& link) {
    size_t count = 0;
    for (const LogicalIndex& l : tables_.at(link.child).def.logical_indexes)
      count += l.foreign_key() && l.related_side != 1;
    return count == 1;
  }

 private:
  // `entries`, when given, counts every entry of the child's index.
  template <typename OnMatch>
  bool walk_matches(const Link& link, OnMatch on_match, size_t* entries = nullptr) {
    const TableDeletion& parent = tables_.at(link.parent);
    const TableDeletion& child = tables_.at(link.child);
    auto page_of = [this](uint32_t n) { return page(n); };
    IndexScan keys(page_of, db_.cache().format(), parent.def.page, link.parent_index->root_page);
    IndexScan refs(page_of, db_.cache().format(), child.def.page, link.child_index->root_page);
    std::string last_key, last_ref;
    bool have_key = keys.next_entry();
    bool first_ref = true, matched = false;
    while (refs.next_entry()) {
      const std::string& ref = refs.entry().key;
      if (entries) ++*entries;
      int order = first_ref ? 1 : ref.compare(last_ref);
      if (order < 0) return false;
      first_ref = false;
      // A key repeated in the child leaves the parent's walk where the last
      // one left it, at the first key not below it: it matches as that did.
      if (order > 0) {
        while (have_key && keys.entry().key < ref) {
          last_key = keys.entry().key;
          have_key = keys.next_entry();
          if (have_key && keys.entry().key < last_key) return false;
        }
        matched = have_key && keys.entry().key == ref;
        last_ref = ref;
      }
      if (matched) on_match(row_key(refs.entry().row));
    }
    return true;
  }

  // The same for any deletion, with the keys held in memory: keys that leave
  // the parent are those held by a removed row and by no kept row.
  std::vector<uint64_t> referencing_in_memory(const Link& link, bool invert) {
    TableDeletion& parent = tables_.at(link.parent);
    TableDeletion& child = tables_.at(link.child);
    std::vector<std::string> gone, kept;
    for (IndexEntry& e : entries(parent.def, *link.parent_index))
      (removes(parent, row_key(e.row)) ? gone : kept).push_back(std::move(e.key));
    sort_unique(gone);
    sort_unique(kept);
    if (!kept.empty()) {
      std::vector<std::string> left;
      std::set_difference(gone.begin(), gone.end(), kept.begin(), kept.end(), std::back_inserter(left));
      gone.swap(left);
    }
    std::vector<uint64_t> out;
    if (gone.empty()) return out;
    for (IndexEntry& e : entries(child.def, *link.child_index)) {
      if (invert)
        for (char& c : e.key) c = static_cast<char>(~c);
      if (std::binary_search(gone.begin(), gone.end(), e.key)) out.push_back(row_key(e.row));
    }
    return out;
  }
  template <typename T>
  static void sort_unique(std::vector<T>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }

  std::vector<IndexEntry> entries(const TableDef& def, const RealIndex& index) {
    return read_index([&](uint32_t n) { return db_.cache().page(n); }, db_.cache().format(), def.page, index.root_page)
        .leaf_entries;
  }

  // Key bytes compare directly when both indexes order their columns alike;
  // a one-column key in opposite orders compares inverted.
  static bool orders_differ(const Link& link) {
    if (link.text_orders_differ)
      throw Error(err::kReferenced, "A relationship's text key is sorted under different sort orders in its two "
                                    "tables, so its rows cannot be matched safely; nothing was deleted.");
    const auto& a = link.parent_index->columns;
    const auto& b = link.child_index->columns;
    if (a.size() != b.size()) damaged(0, "a relationship's two indexes have different column counts");
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i].ascending != b[i].ascending;
    if (differ == 0) return false;
    if (a.size() == 1) return true;
    throw Error(err::kReferenced, "A relationship orders its key columns differently in its two tables, so its rows "
                                  "cannot be matched safely; nothing was deleted.");
  }

  // A child row with a NULL in any key column references nothing.
  static bool has_null_key(RowCursor& rows, const std::vector<size_t>& key_columns, RowId row) {
    if (!rows.seek(row)) return true;
    for (size_t p : key_columns)
      if (rows.value(p).is_null()) return true;
    return false;
  }

  Database& db_;
  std::map<uint32_t, TableDeletion> tables_;
  std::set<uint32_t> counted_;  // tables whose live_rows a scan has set
};

struct Violation {
  uint32_t child;
  std::vector<uint64_t> rows;
};

}  // namespace

std::map<uint32_t, TableDeletion> plan_emptying(Database& db, const CatalogObject& table) {
  Planner planner(db);
  planner.delete_all(table.tdef_page);
  std::vector<Violation> violations;
  std::vector<uint32_t> work{table.tdef_page};
  std::set<uint32_t> reached;  // tables some relationship has reached
  while (!work.empty()) {
    uint32_t parent = work.back();
    work.pop_back();
    for (const Link& link : planner.links_from(parent)) {
      // A deletion left for its own scan to check is checked now, before
      // another relationship adds to it or weighs it.
      planner.settle(link.child);
      bool first = reached.insert(link.child).second;
      TableDeletion& child = planner.table(link.child);
      // Its deletion already takes every row this relationship can reach.
      if (child.key_match) continue;
      // A child whose every row references a row of a parent emptied whole
      // is emptied whole, as the table itself, with no list of rows.
      if (first && link.cascade && !child.all && child.rows.empty() && planner.goes_whole(link)) {
        child.all = true;
        work.push_back(link.child);
        continue;
      }
      bool every_row = false;
      std::vector<uint64_t> rows;
      if (first && link.cascade && link.child != link.parent && !child.all && child.rows.empty()) {
        // A table only this relationship reaches, and which is the parent of
        // none, is read once: its deletion drops the rows with a NULL key
        // as it goes, instead of a scan here and another there.
        if (planner.links_from(link.child).empty() && planner.only_relationship_into(link)) {
          // Under a parent emptied whole, the rows that go are those with no
          // NULL in their key; the index walk only counts them, so nothing
          // here grows with the child table.
          std::vector<size_t> columns = planner.key_columns(link);
          TableDeletion::KeyMatch match;
          if (!columns.empty() && columns.size() == link.child_index->columns.size() &&
              planner.count_matches(link, match)) {
            if (match.rows == 0) continue;
            child.null_key_columns = std::move(columns);
            child.key_match = match;
            continue;
          }
        }
        rows = planner.named_rows(link);
        if (rows.empty()) continue;
        std::vector<size_t> columns = planner.key_columns(link);
        if (!columns.empty() && planner.links_from(link.child).empty()) {
          child.rows = std::move(rows);
          child.null_key_columns = std::move(columns);
          continue;
        }
        planner.drop_null_keys(child, columns, rows, every_row);
      } else {
        rows = planner.referencing_rows(link, every_row);
      }
      if (rows.empty()) continue;
      if (!link.cascade) {
        violations.push_back({link.child, std::move(rows)});
        continue;
      }
      if (child.all) continue;
      if (every_row) {
        // Every row of the child goes: it is emptied whole, as the table
        // itself, and needs no list of rows.
        child.all = true;
        std::vector<uint64_t>().swap(child.rows);
        work.push_back(link.child);
        continue;
      }
      if (child.rows.empty()) {
        child.rows = std::move(rows);
        work.push_back(link.child);
        continue;
      }
      std::vector<uint64_t> added;
      std::set_difference(rows.begin(), rows.end(), child.rows.begin(), child.rows.end(), std::back_inserter(added));
      if (added.empty()) continue;
      std::vector<uint64_t> merged;
      merged.reserve(child.rows.size() + added.size());
      std::merge(child.rows.begin(), child.rows.end(), added.begin(), added.end(), std::back_inserter(merged));
      child.rows.swap(merged);
      work.push_back(link.child);
    }
  }
  for (const Violation& v : violations) {
    TableDeletion& child = planner.table(v.child);
    for (uint64_t row : v.rows)
      if (!removes(child, row))
        throw Error(err::kReferenced, "Rows of " + shown_name(table.name) + " are still referenced by rows of " +
                                          shown_name(child.name) +
                                          " under an enforced relationship without cascade delete; nothing was deleted.")
            .set_file(db.file_name())
            .set_table(table.name)
            .set_other(child.name);
  }
  planner.count_rows();
  return planner.take();
}

}  // namespace jet
