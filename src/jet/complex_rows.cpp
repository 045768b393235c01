/*
 * Deletes the flat-table rows that belong to deleted owner rows. For each owner table, keys_wanted
 * must run first, since it records the links that add and given_back look up; then either add
 * supplies the gathered keys or given_back marks the flat tables as done. delete_flat_rows comes
 * last and handles each flat table once, even when several columns feed it.
 */
#include "jet/complex_rows.h"

#include <algorithm>

#include "jet/empty_table.h"

namespace jet {
namespace {

const CatalogObject* table_at(Database& db, uint32_t page) {
  for (const CatalogObject& o : db.objects())
    if ((o.kind == ObjectKind::kSystemTable || o.kind == ObjectKind::kTable) && o.tdef_page == page) return &o;
  return nullptr;
}

}  // namespace

std::optional<std::vector<TableDeletion>> flat_tables_going_whole(Database& db, const std::vector<FlatLink>& links) {
  std::vector<TableDeletion> out;
  for (const FlatLink& c : links) {
    const CatalogObject* object = table_at(db, c.flat_page);
    if (c.columns_sharing_flat != 1 || !object) return std::nullopt;
    // Two links to one flat page would empty the same table twice, so a repeat also gives nullopt.
    for (const TableDeletion& t : out)
      if (t.def.page == c.flat_page) return std::nullopt;
    TableDeletion t{c.flat_name, db.table_def(*object), {}, 0};
    t.all = true;
    out.push_back(std::move(t));
  }
  return out;
}

ComplexKeys FlatRowDeletion::keys_wanted(const TableDeletion& t) {
  ComplexKeys wanted;
  std::vector<FlatLink>& columns = columns_[t.def.page] = flat_links(db_, t.def);
  for (const FlatLink& c : columns) {
    // Entries are keyed by flat page, so columns sharing a flat table pool their keys in one
    // entry.
    Flat& flat = flats_[c.flat_page];
    flat.name = c.flat_name;
    flat.key_position = c.key_position;
    // Only this column keeps values there: none stays when its table is emptied.
    if (t.all && c.columns_sharing_flat == 1) {
      flat.all = true;
      continue;
    }
    wanted.columns.push_back(c.position);
  }
  // One empty key list per wanted column; add pairs the two vectors by index.
  wanted.keys.resize(wanted.columns.size());
  return wanted;
}

void FlatRowDeletion::add(const TableDeletion& t, ComplexKeys keys) {
  const std::vector<FlatLink>& columns = columns_.at(t.def.page);
  for (size_t i = 0; i < keys.columns.size(); ++i)
    for (const FlatLink& c : columns)
      if (c.position == keys.columns[i]) {
        Flat& flat = flats_.at(c.flat_page);
        if (!flat.given_back) flat.keys.insert(flat.keys.end(), keys.keys[i].begin(), keys.keys[i].end());
      }
}

void FlatRowDeletion::given_back(const TableDeletion& t) {
  for (const FlatLink& c : columns_.at(t.def.page)) {
    Flat& flat = flats_.at(c.flat_page);
    flat.given_back = true;
    flat.keys.clear();
  }
}

void FlatRowDeletion::delete_flat_rows(Transaction& tx) {
  for (auto& [page, flat] : flats_) {
    if (flat.given_back) continue;
    const CatalogObject* object = table_at(db_, page);
    if (!object) continue;  // flat_links() found it, so it is there
    TableDeletion t{flat.name, db_.table_def(*object), {}, 0};
    if (flat.all) {
      t.all = true;
    } else {
      // binary_search below needs sorted keys, and duplicates add nothing: 5, 2, 5 becomes 2, 5.
      std::sort(flat.keys.begin(), flat.keys.end());
      flat.keys.erase(std::unique(flat.keys.begin(), flat.keys.end()), flat.keys.end());
      if (flat.keys.empty()) continue;
      // One scan counts the flat table's rows and finds those of the keys.
      for (RowCursor rows = db_.rows(t.def); rows.next();) {
        ++t.live_rows;
        Value key = rows.value(flat.key_position);
        // Gathered keys are unsigned, so a stored Long of -1 is compared as 0xFFFFFFFF.
        if (key.kind == ValueKind::kInteger &&
            std::binary_search(flat.keys.begin(), flat.keys.end(), static_cast<uint32_t>(key.integer)))
          t.rows.push_back(row_key(rows.id()));
      }
      std::sort(t.rows.begin(), t.rows.end());
      if (t.rows.empty()) continue;
    }
    // Runs after the scan has ended, so no row is deleted under the moving cursor.
    delete_rows(tx, t);
  }
}

}  // namespace jet
