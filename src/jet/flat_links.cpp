/*
 * Finds, for each complex column of a table, the flat table tied to it and the key column there
 * that leads back. Each link also counts the MSysComplexColumns rows naming that flat table, so a
 * caller can tell when columns share it.
 */
#include "jet/flat_links.h"

#include "jet/complex.h"
#include "jet/error.h"
#include "jet/names.h"

namespace jet {
namespace {

// The FlatTableID of every MSysComplexColumns row.
std::vector<int64_t> flat_table_ids(Database& db) {
  std::vector<int64_t> out;
  const CatalogObject* object = db.find("MSysComplexColumns");
  // Without that system table the list is empty, and every sharing count stays 0.
  if (!object || object->kind != ObjectKind::kSystemTable) return out;
  TableDef def = db.table_def(*object);
  int flat = def.find_column("FlatTableID");
  if (flat < 0) damaged(def.page, "MSysComplexColumns lacks one of its columns");
  for (RowCursor rows = db.rows(def); rows.next();) {
    Value f = rows.value(static_cast<size_t>(flat));
    if (f.kind == ValueKind::kInteger) out.push_back(f.integer);
  }
  return out;
}

}  // namespace

std::vector<FlatLink> flat_links(Database& db, const TableDef& def) {
  std::vector<FlatLink> out;
  std::vector<int64_t> ids;
  for (size_t p = 0; p < def.columns.size(); ++p) {
    const Column& c = def.columns[p];
    if (c.type() != ColumnType::kComplex) continue;
    // Read only once a complex column turns up, then reused for the later ones.
    if (ids.empty()) ids = flat_table_ids(db);
    ComplexColumn described = describe_complex_column(db.cache(), db.objects(), c);
    TableDef flat = read_table_def(db.cache(), described.flat_page);
    int key = flat.find_column("_" + c.name);
    if (key < 0 || flat.columns[static_cast<size_t>(key)].type() != ColumnType::kLong)
      damaged(flat.page, shown_name(described.flat_table) + " has no key column for " + shown_name(c.name));
    FlatLink link{p, described.flat_page, described.flat_table, static_cast<size_t>(key), 0};
    // Each match adds 1: ids 40, 52, 40 with flat page 40 give 2.
    for (int64_t id : ids) link.columns_sharing_flat += id == described.flat_page;
    out.push_back(std::move(link));
  }
  return out;
}

}  // namespace jet
