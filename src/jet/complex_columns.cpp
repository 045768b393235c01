/*
 * Resolves a table's complex columns to the flat tables and key columns that hold their values.
 * complex_columns loads the rows of MSysComplexColumns once, picks the row for each complex
 * column, looks up its flat table in the catalog and checks that table's key column. The loaded
 * rows also show how many columns share each flat table.
 */
#include "jet/complex_columns.h"

#include "jet/error.h"
#include "jet/names.h"

namespace jet {
namespace {

struct ComplexColumnRow {
  std::string column;
  int64_t id = -1, table = 0, flat = 0;
};

// Every row of MSysComplexColumns; empty when the file has no such table.
std::vector<ComplexColumnRow> complex_column_rows(Database& db) {
  std::vector<ComplexColumnRow> out;
  const CatalogObject* object = db.find("MSysComplexColumns");
  if (!object || object->kind != ObjectKind::kSystemTable) return out;
  TableDef def = db.table_def(*object);
  // ComplexID is the one column that may be missing: its rows then carry id -1, and matching falls
  // back to names.
  int name = def.find_column("ColumnName"), table = def.find_column("ConceptualTableID"),
      flat = def.find_column("FlatTableID"), id = def.find_column("ComplexID");
  if (name < 0 || table < 0 || flat < 0) damaged(def.page, "MSysComplexColumns lacks a column it must have");
  for (RowCursor rows = db.rows(def); rows.next();) {
    Value n = rows.value(static_cast<size_t>(name)), t = rows.value(static_cast<size_t>(table)),
          f = rows.value(static_cast<size_t>(flat));
    // A row without a text name or integer table ids cannot tie a column to a flat table, so it is
    // passed over.
    if (n.kind != ValueKind::kText || t.kind != ValueKind::kInteger || f.kind != ValueKind::kInteger) continue;
    Value i = id < 0 ? Value{} : rows.value(static_cast<size_t>(id));
    out.push_back({std::string(n.bytes), i.kind == ValueKind::kInteger ? i.integer : -1, t.integer, f.integer});
  }
  return out;
}

const CatalogObject* table_at(Database& db, int64_t page) {
  for (const CatalogObject& o : db.objects())
    if ((o.kind == ObjectKind::kTable || o.kind == ObjectKind::kSystemTable) && o.tdef_page == page) return &o;
  return nullptr;
}

}  // namespace

std::vector<ComplexColumn> complex_columns(Database& db, const TableDef& def) {
  std::vector<ComplexColumn> out;
  // A table without complex columns returns here, before MSysComplexColumns is read, so a damaged
  // one does not affect it.
  bool any = false;
  for (const Column& c : def.columns) any = any || c.type() == ColumnType::kComplex;
  if (!any) return out;
  std::vector<ComplexColumnRow> rows = complex_column_rows(db);
  for (size_t p = 0; p < def.columns.size(); ++p) {
    const Column& c = def.columns[p];
    if (c.type() != ColumnType::kComplex) continue;
    // The owning table's page must agree in both passes. The id -1 cannot equal an unsigned
    // ComplexID, so such rows are found only by name.
    const ComplexColumnRow* row = nullptr;
    // The column's ComplexID names its row; a row of the table and column
    // names stands in where the id matches none.
    for (const ComplexColumnRow& r : rows)
      if (r.id == c.complex_id && r.table == def.page) row = &r;
    for (const ComplexColumnRow& r : rows)
      if (!row && r.table == def.page && same_name(r.column, c.name)) row = &r;
    if (!row) damaged(def.page, "complex column " + shown_name(c.name) + " has no entry in MSysComplexColumns");
    const CatalogObject* flat = table_at(db, row->flat);
    if (!flat) damaged(def.page, "the values of complex column " + shown_name(c.name) + " are in no table");
    TableDef flat_def = db.table_def(*flat);
    int key = flat_def.find_column("_" + c.name);
    if (key < 0 || flat_def.columns[static_cast<size_t>(key)].type() != ColumnType::kLong)
      damaged(flat_def.page, shown_name(flat->name) + " has no key column for " + shown_name(c.name));
    ComplexColumn column{p, flat->tdef_page, flat->name, static_cast<size_t>(key), 0};
    // The count starts at 0 and includes the column's own row, so 1 means sole use; two rows
    // naming flat page 40 give 2.
    for (const ComplexColumnRow& r : rows) column.columns_sharing_flat += r.flat == row->flat;
    out.push_back(std::move(column));
  }
  return out;
}

}  // namespace jet
