// The two schema rowsets the schema reader asks for, built from the catalog
// and the table definitions of an open database.
#pragma once

#include "engine/ado_connection.h"
#include "engine/ado_recordset.h"

namespace jet {
class Database;
}

namespace engine::ado {

// TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE; one row per table,
// system table ("SYSTEM TABLE"), linked table ("LINK") and saved query
// ("VIEW"); ordinary tables have the type "TABLE". Rows are sorted by name
// (name_order.h). The type restriction is matched with letter case ignored.
Recordset tables_rowset(jet::Database& db, const Restrictions& restrictions);

// TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION; the
// columns of the local tables the restrictions select, each table's columns in
// the table's column order. A name that matches no local table gives no rows.
Recordset columns_rowset(jet::Database& db, const Restrictions& restrictions);

}  // namespace engine::ado
