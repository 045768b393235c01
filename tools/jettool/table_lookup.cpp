/*
 * Resolves a table name to its catalog entry by ruling out, one kind at a time, what cannot be
 * read as a table.
 */
#include "table_lookup.h"

#include <string>

#include "jet/error.h"

namespace jettool {

const jet::CatalogObject& find_table(const jet::Database& db, std::string_view name) {
  const jet::CatalogObject* object = db.find(name);
  std::string quoted = "'" + std::string(name) + "'";
  // The null test must come first, since every later check reads through the pointer; a kOther
  // object is reported as if the name did not exist.
  if (object == nullptr || object->kind == jet::ObjectKind::kOther)
    throw jet::Error(jet::err::kNoSuchObject, "There is no table " + quoted + " in " + db.file_name() + ".");
  if (object->kind == jet::ObjectKind::kQuery)
    throw jet::Error(jet::err::kNotOpenable, quoted + " is a saved query, which jettool does not read.");
  if (object->kind == jet::ObjectKind::kLinkedTable)
    throw jet::Error(jet::err::kNotOpenable, quoted + " is a linked table, which jettool does not read.");
  return *object;
}

}  // namespace jettool
