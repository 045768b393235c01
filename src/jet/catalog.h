// The catalog (MSysObjects, whose definition is always on page 2): every object
// of the database with its kind, and the relationships stored beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/page_cache.h"
#include "jet/row.h"

namespace jet {

enum class ObjectKind {
  kTable,        // an ordinary user table
  kSystemTable,  // a local table flagged as a system object
  kLinkedTable,  // linked to another database or an ODBC source
  kQuery,
  kOther,        // containers, relationships, forms, ...
};

struct CatalogObject {
  std::string name;  // UTF-8
  ObjectKind kind = ObjectKind::kOther;
  int32_t id = 0;
  int32_t parent_id = 0;
  int16_t type = 0;
  uint32_t flags = 0;
  uint32_t tdef_page = 0;  // local tables only
  RowId catalog_row;       // where the object's catalog row lies
};

struct Relationship {
  std::string name;
  std::string child_table;
  std::vector<std::string> child_columns;
  std::string parent_table;
  std::vector<std::string> parent_columns;
  bool enforced = false;
  bool cascade_delete = false;
  bool cascade_update = false;
};

// Every catalog row, in storage order. Error 3049 when MSysObjects is damaged.
std::vector<CatalogObject> read_catalog(PageCache& cache);

// The stored property map (LvProp) of the object; empty when it has none.
std::string read_object_properties(PageCache& cache, const CatalogObject& object);

// Relationships from MSysRelationships, grouped by name, columns in key order;
// those among system tables are left out. Empty when the table is absent.
std::vector<Relationship> read_relationships(PageCache& cache, const std::vector<CatalogObject>& catalog);

}  // namespace jet
