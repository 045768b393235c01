/*
 * Walks each table that has complex columns and follows every such column to the flat table that
 * holds its values. One check pairs the rows a scan finds there with the count in the table
 * definition; the other collects the keys stored in the owner's rows, then looks for flat rows
 * whose key is not among them. Both open the file anew and only report, leaving the verdict to the
 * caller.
 */
#include "flat_tables.h"

#include <set>

#include "jet/bytes.h"
#include "jet/flat_links.h"
#include "jet/database.h"

namespace jet_test {
namespace {

// Calls `each(owner, its definition, its complex columns)` for every table
// with complex columns.
template <typename Each>
void for_complex_tables(jet::Database& db, Each each) {
  for (const jet::CatalogObject& o : db.objects()) {
    if (o.kind != jet::ObjectKind::kTable && o.kind != jet::ObjectKind::kSystemTable) continue;
    jet::TableDef def = db.table_def(o);
    std::vector<jet::FlatLink> columns = jet::flat_links(db, def);
    if (!columns.empty()) each(o, def, columns);
  }
}

// A link gives only a page number, so this searches the catalog for the table defined there;
// objects of other kinds on that page are passed over, and no match throws.
const jet::CatalogObject& object_at(jet::Database& db, uint32_t page) {
  for (const jet::CatalogObject& o : db.objects())
    if (o.tdef_page == page && (o.kind == jet::ObjectKind::kTable || o.kind == jet::ObjectKind::kSystemTable))
      return o;
  throw std::runtime_error("no table at page " + std::to_string(page));
}

}  // namespace

std::map<std::string, FlatCount> flat_table_counts(const std::filesystem::path& file) {
  auto db = jet::Database::open(file.string());
  std::map<std::string, FlatCount> out;
  for_complex_tables(*db, [&](const jet::CatalogObject&, const jet::TableDef&,
                              const std::vector<jet::FlatLink>& columns) {
    for (const jet::FlatLink& c : columns) {
      jet::TableDef flat = db->table_def(object_at(*db, c.flat_page));
      // The scanned count starts at 0 and grows below, independent of the stored one, so a
      // mismatch stays visible.
      FlatCount count{0, flat.row_count};
      for (jet::RowCursor rows = db->rows(flat); rows.next();) ++count.rows;
      out[c.flat_name] = count;
    }
  });
  return out;
}

std::vector<std::string> orphan_flat_rows(const std::filesystem::path& file) {
  auto db = jet::Database::open(file.string());
  std::vector<std::string> problems;
  for_complex_tables(*db, [&](const jet::CatalogObject& owner, const jet::TableDef& def,
                              const std::vector<jet::FlatLink>& columns) {
    for (const jet::FlatLink& c : columns) {
      std::set<int64_t> keys;
      for (jet::RowCursor rows = db->rows(def); rows.next();) {
        std::span<const uint8_t> stored;
        // A row without a four-byte value here adds no key.
        if (rows.stored_bytes(c.position, stored) && stored.size() == 4)
          keys.insert(static_cast<int32_t>(jet::load_u32(stored.data())));
      }
      jet::TableDef flat = db->table_def(object_at(*db, c.flat_page));
      size_t orphans = 0;
      for (jet::RowCursor rows = db->rows(flat); rows.next();) {
        jet::Value key = rows.value(c.key_position);
        // A null key counts as an orphan. Both sides narrow to int32_t, so stored bytes FF FF FF
        // FF and a key of 4294967295 or -1 all compare as -1.
        orphans += key.is_null() || !keys.count(static_cast<int32_t>(key.integer));
      }
      if (orphans)
        problems.push_back(c.flat_name + ": " + std::to_string(orphans) + " rows belong to no row of " + owner.name);
    }
  });
  return problems;
}

}  // namespace jet_test
