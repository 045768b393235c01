/*
 * Reads the catalog table into objects and derives from it what other reads need. read_catalog
 * loads every row first and classifies afterwards, because an object's kind depends on the id of
 * the "Tables" container, whose row may come later. Its result feeds the other two functions:
 * read_object_properties seeks back to an object's catalog_row, and read_relationships finds its
 * table through the kinds and definition pages set there. Columns are looked up by name, and a
 * missing one is reported as damage except for the optional property column.
 */
#include "jet/catalog.h"

#include <algorithm>
#include <map>

#include "jet/error.h"
#include "jet/names.h"
#include "jet/row.h"
#include "jet/table_def.h"

namespace jet {
namespace {

constexpr uint32_t kCatalogPage = 2;
constexpr int32_t kTopContainer = 0x0F000000;
constexpr int32_t kDefaultTablesContainer = 0x0F000001;
// A mask of two bits; either one alone marks a system table.
constexpr uint32_t kSystemFlags = 0x80000002;

int find_or_throw(const TableDef& def, const char* name) {
  int i = def.find_column(name);
  if (i < 0) damaged(def.page, std::string("the catalog has no ") + name + " column");
  return i;
}

// A value of another kind, NULL included, reads as an empty string. The bytes are copied into a
// string of their own, so the result does not depend on the cursor's position.
std::string text_of(RowCursor& rows, int column) {
  Value v = rows.value(static_cast<size_t>(column));
  return v.kind == ValueKind::kText ? std::string(v.bytes) : std::string();
}

// A value that is not an integer reads as 0.
int64_t integer_of(RowCursor& rows, int column) {
  Value v = rows.value(static_cast<size_t>(column));
  return v.kind == ValueKind::kInteger ? v.integer : 0;
}

ObjectKind kind_of(const CatalogObject& o, int32_t tables_container) {
  switch (o.type) {
    case 1:
      // Tested before the parent, so a flagged table is a system table whichever container holds
      // it.
      if (o.flags & kSystemFlags) return ObjectKind::kSystemTable;
      return o.parent_id == tables_container ? ObjectKind::kTable : ObjectKind::kOther;
    case 4:
    case 6: return ObjectKind::kLinkedTable;
    case 5: return ObjectKind::kQuery;
    default: return ObjectKind::kOther;
  }
}

}  // namespace

std::vector<CatalogObject> read_catalog(PageCache& cache) {
  TableDef def = read_table_def(cache, kCatalogPage);
  int id = find_or_throw(def, "Id"), parent = find_or_throw(def, "ParentId"), name = find_or_throw(def, "Name");
  int type = find_or_throw(def, "Type"), flags = find_or_throw(def, "Flags");

  std::vector<CatalogObject> objects;
  RowCursor rows(cache, def);
  while (rows.next()) {
    CatalogObject o;
    o.id = static_cast<int32_t>(integer_of(rows, id));
    o.parent_id = static_cast<int32_t>(integer_of(rows, parent));
    o.name = text_of(rows, name);
    o.type = static_cast<int16_t>(integer_of(rows, type));
    o.flags = static_cast<uint32_t>(integer_of(rows, flags));
    o.catalog_row = rows.id();
    objects.push_back(std::move(o));
  }
  // Stands when no row under the top container is named "Tables".
  int32_t tables_container = kDefaultTablesContainer;
  for (const CatalogObject& o : objects)
    if (o.parent_id == kTopContainer && same_name(o.name, "Tables")) tables_container = o.id;
  for (CatalogObject& o : objects) {
    o.kind = kind_of(o, tables_container);
    // A local table's id carries its definition page in the low 24 bits: id 0x0000001A gives page
    // 26. Other kinds keep page 0.
    if (o.kind == ObjectKind::kTable || o.kind == ObjectKind::kSystemTable)
      o.tdef_page = static_cast<uint32_t>(o.id) & 0x00FFFFFF;
  }
  return objects;
}

std::string read_object_properties(PageCache& cache, const CatalogObject& object) {
  TableDef def = read_table_def(cache, kCatalogPage);
  const int column = def.find_column("LvProp");
  RowCursor rows(cache, def, {});
  if (column < 0 || !rows.seek(object.catalog_row)) return {};
  Value v = rows.value(static_cast<size_t>(column));
  return v.kind == ValueKind::kBinary ? std::string(v.bytes) : std::string();
}

std::vector<Relationship> read_relationships(PageCache& cache, const std::vector<CatalogObject>& catalog) {
  const CatalogObject* table = nullptr;
  for (const CatalogObject& o : catalog)
    if (o.kind == ObjectKind::kSystemTable && same_name(o.name, "MSysRelationships")) table = &o;
  if (!table) return {};
  // The first object of that name whose kind is not kOther decides. A name the catalog does not
  // hold counts as not system, so its relationship is kept.
  auto is_system = [&](const std::string& name) {
    for (const CatalogObject& o : catalog)
      if (same_name(o.name, name) && o.kind != ObjectKind::kOther) return o.kind == ObjectKind::kSystemTable;
    return false;
  };

  TableDef def = read_table_def(cache, table->tdef_page);
  int rel = find_or_throw(def, "szRelationship"), child = find_or_throw(def, "szObject");
  int child_col = find_or_throw(def, "szColumn"), parent = find_or_throw(def, "szReferencedObject");
  int parent_col = find_or_throw(def, "szReferencedColumn"), grbit = find_or_throw(def, "grbit");
  int icolumn = find_or_throw(def, "icolumn");

  struct Pair {
    int64_t position;
    std::string child, parent;
  };
  std::vector<Relationship> out;
  // Collected apart from `out`, since the rows of one relationship need be neither adjacent nor in
  // column order.
  std::map<std::string, std::vector<Pair>> pairs;  // by relationship name
  RowCursor rows(cache, def);
  while (rows.next()) {
    std::string name = text_of(rows, rel);
    auto found = std::find_if(out.begin(), out.end(), [&](const Relationship& r) { return r.name == name; });
    // The first row of a name supplies the tables and flags; later rows with that name add only a
    // column pair.
    if (found == out.end()) {
      Relationship r;
      r.name = name;
      r.child_table = text_of(rows, child);
      r.parent_table = text_of(rows, parent);
      uint32_t bits = static_cast<uint32_t>(integer_of(rows, grbit));
      // Bit 0x2 means not enforced, so the sense is inverted: 0x1100 is enforced with both
      // cascades, while 0x1102 is not enforced but still has both cascade flags set.
      r.enforced = !(bits & 0x2);
      r.cascade_update = bits & 0x100;
      r.cascade_delete = bits & 0x1000;
      out.push_back(std::move(r));
    }
    pairs[name].push_back({integer_of(rows, icolumn), text_of(rows, child_col), text_of(rows, parent_col)});
  }
  std::vector<Relationship> kept;
  for (Relationship& r : out) {
    if (is_system(r.child_table) || is_system(r.parent_table)) continue;
    auto& p = pairs[r.name];
    // Child and parent names are sorted as pairs, so entry i of child_columns still belongs to
    // entry i of parent_columns. Pairs with equal positions stay in storage order.
    std::stable_sort(p.begin(), p.end(), [](const Pair& a, const Pair& b) { return a.position < b.position; });
    for (const Pair& x : p) {
      r.child_columns.push_back(x.child);
      r.parent_columns.push_back(x.parent);
    }
    kept.push_back(std::move(r));
  }
  return kept;
}

}  // namespace jet
