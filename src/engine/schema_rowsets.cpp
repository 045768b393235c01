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
// a NULL value matches no set restriction.
bool matches(const Restrictions& restrictions, const Recordset::Row& row) {
  for (size_t i = 0; i < restrictions.size(); ++i) {
    if (!restrictions[i]) continue;
    if (!row[i] || !jet::same_name(*row[i], *restrictions[i])) return false;
  }
  return true;
}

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
  std::vector<Recordset::Row> rows;
  for (const jet::CatalogObject& object : db.objects()) {
    const char* type = table_type(object.kind);
    if (!type) continue;
    Recordset::Row row{std::nullopt, std::nullopt, object.name, std::string(type)};
    if (matches(restrictions, row)) rows.push_back(std::move(row));
  }
  sort_by_table_name(rows);
  return Recordset({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}, std::move(rows));
}

Recordset columns_rowset(jet::Database& db, const Restrictions& restrictions) {
  check_count(restrictions, 4, "columns");
  std::vector<const jet::CatalogObject*> tables;
  for (const jet::CatalogObject& object : db.objects()) {
    if (!local_table(object.kind)) continue;
    if (restrictions.size() > kCatalog && restrictions[kCatalog]) continue;
    if (restrictions.size() > kSchema && restrictions[kSchema]) continue;
    if (restrictions.size() > kTableName && restrictions[kTableName] &&
        !jet::same_name(object.name, *restrictions[kTableName]))
      continue;
    tables.push_back(&object);
  }
  const NameOrder order;
  std::stable_sort(tables.begin(), tables.end(),
                   [&](const jet::CatalogObject* a, const jet::CatalogObject* b) { return order.less(a->name, b->name); });
  std::vector<Recordset::Row> rows;
  for (const jet::CatalogObject* table : tables) {
    const jet::TableDef def = db.table_def(*table);
    for (size_t i = 0; i < def.columns.size(); ++i) {
      Recordset::Row row{std::nullopt, std::nullopt, table->name, def.columns[i].name, std::to_string(i + 1)};
      if (matches(restrictions, row)) rows.push_back(std::move(row));
    }
  }
  return Recordset({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "ORDINAL_POSITION"},
                   std::move(rows));
}

}  // namespace engine::ado
