/*
 * Builds lists of tables and columns as rows of optional text, filtered by position: restriction i
 * is held against field i of a row. Both functions first reject a list of more than four
 * restrictions, then set up one RestrictionMatch over the catalog's objects. The table list
 * filters finished rows and sorts them afterwards. The column list picks and sorts the tables
 * first, so that only the definitions of selected tables are read, and then filters again with the
 * column name in place.
 */
#include "engine/schema_rowsets.h"

#include <algorithm>

#include "engine/errors.h"
#include "engine/name_order.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/names.h"

namespace engine::ado {
namespace {

// Catalog and schema are always NULL for a Jet database.
constexpr size_t kCatalog = 0, kSchema = 1, kTableName = 2;

// Null means the object does not belong in the table list, and tables_rowset skips it.
const char* table_type(jet::ObjectKind kind) {
  switch (kind) {
    case jet::ObjectKind::kTable: return "TABLE";
    case jet::ObjectKind::kSystemTable: return "SYSTEM TABLE";
    case jet::ObjectKind::kLinkedTable: return "LINK";
    case jet::ObjectKind::kQuery: return "VIEW";
    case jet::ObjectKind::kOther: break;
  }
  return nullptr;
}

void check_count(const Restrictions& restrictions, size_t most, const char* schema) {
  if (restrictions.size() > most)
    throw jet::Error(err::kInvalidArgument, std::string("The ") + schema + " schema takes at most " +
                                                std::to_string(most) + " restrictions.");
}

// A set restriction matches only a value equal to it, letter case ignored;
// a NULL value matches no set restriction. A table-name restriction that
// names one of `objects` exactly matches only that spelling, so of two
// tables whose names differ only in letter case the one named is listed.
class RestrictionMatch {
 public:
  // Keeps a reference to `restrictions`, which must outlive the matcher; `objects` is only
  // searched here. With tables "Orders" and "ORDERS", the restriction "ORDERS" selects the second
  // alone, while "orders" equals neither spelling and selects both.
  RestrictionMatch(const Restrictions& restrictions, const std::vector<jet::CatalogObject>& objects)
      : restrictions_(restrictions) {
    if (restrictions.size() <= kTableName || !restrictions[kTableName]) return;
    exact_table_ = std::any_of(objects.begin(), objects.end(),
                               [&](const jet::CatalogObject& o) { return o.name == *restrictions[kTableName]; });
  }

  // Checks the restrictions on the fields `row` has.
  bool operator()(const Recordset::Row& row) const {
    // Stopping at the shorter of the two lists lets a partial row be tested: restrictions beyond
    // its last field are not looked at.
    for (size_t i = 0; i < restrictions_.size() && i < row.size(); ++i) {
      if (!restrictions_[i]) continue;
      if (!row[i]) return false;
      const bool exact = i == kTableName && exact_table_;
      if (exact ? *row[i] != *restrictions_[i] : !jet::same_name(*row[i], *restrictions_[i])) return false;
    }
    return true;
  }

 private:
  const Restrictions& restrictions_;
  bool exact_table_ = false;
};

// Dereferences the table name unchecked, so every row passed in must have one.
void sort_by_table_name(std::vector<Recordset::Row>& rows) {
  const NameOrder order;
  std::stable_sort(rows.begin(), rows.end(), [&](const Recordset::Row& a, const Recordset::Row& b) {
    return order.less(*a[kTableName], *b[kTableName]);
  });
}

bool local_table(jet::ObjectKind kind) {
  return kind == jet::ObjectKind::kTable || kind == jet::ObjectKind::kSystemTable;
}

}  // namespace

Recordset tables_rowset(jet::Database& db, const Restrictions& restrictions) {
  check_count(restrictions, 4, "tables");
  const RestrictionMatch matches(restrictions, db.objects());
  std::vector<Recordset::Row> rows;
  for (const jet::CatalogObject& object : db.objects()) {
    const char* type = table_type(object.kind);
    if (!type) continue;
    Recordset::Row row{std::nullopt, std::nullopt, object.name, std::string(type)};
    if (matches(row)) rows.push_back(std::move(row));
  }
  sort_by_table_name(rows);
  return Recordset({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}, std::move(rows));
}

Recordset columns_rowset(jet::Database& db, const Restrictions& restrictions) {
  check_count(restrictions, 4, "columns");
  const RestrictionMatch matches(restrictions, db.objects());
  std::vector<const jet::CatalogObject*> tables;
  for (const jet::CatalogObject& object : db.objects()) {
    if (!local_table(object.kind)) continue;
    if (restrictions.size() > kCatalog && restrictions[kCatalog]) continue;
    if (restrictions.size() > kSchema && restrictions[kSchema]) continue;
    // This row has no column name yet, so a fourth restriction is left for the second match below.
    if (!matches({std::nullopt, std::nullopt, object.name})) continue;
    // These pointers go into the list of db.objects(), which must stay in place until the rows are
    // built.
    tables.push_back(&object);
  }
  const NameOrder order;
  std::stable_sort(tables.begin(), tables.end(),
                   [&](const jet::CatalogObject* a, const jet::CatalogObject* b) { return order.less(a->name, b->name); });
  std::vector<Recordset::Row> rows;
  for (const jet::CatalogObject* table : tables) {
    const jet::TableDef def = db.table_def(*table);
    for (size_t i = 0; i < def.columns.size(); ++i) {
      // Ordinals start at 1 and are taken before filtering, so a restriction to a table's third
      // column still gives "3".
      Recordset::Row row{std::nullopt, std::nullopt, table->name, def.columns[i].name, std::to_string(i + 1)};
      if (matches(row)) rows.push_back(std::move(row));
    }
  }
  return Recordset({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "ORDINAL_POSITION"},
                   std::move(rows));
}

}  // namespace engine::ado
