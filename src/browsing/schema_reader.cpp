// LoadTables and LoadFields: list a database's tables, and one table's
// columns, from the engine's schema rowsets. Each call opens its own
// connection and closes it before returning; on an error the record set and
// the connection are released on the way out. The lists are cleared only once
// the connection has opened, so a file that cannot be opened leaves them as
// they were.
#include <optional>

#include "engine/ado_connection.h"
#include "engine/connection_string.h"
#include "main_window/form1.h"
#include "main_window/list_box.h"

using engine::ado::adSchemaColumns;
using engine::ado::adSchemaTables;

void Form1::LoadTables(const std::string& path) {
  engine::ado::Connection cn;
  cn.ConnectionString = engine::build_connection_string(path);
  cn.Open(cn.ConnectionString, "", "", -1);

  lstTables->clear();
  lstFields->clear();

  engine::ado::Recordset rs = cn.OpenSchema(adSchemaTables, {std::nullopt, std::nullopt, std::nullopt, "Table"});
  while (!rs.Eof()) {
    lstTables->addItem(QString::fromStdString(rs.Fields("TABLE_NAME").Value()));
    rs.MoveNext();
  }
  rs.Close();
  cn.Close();
}

void Form1::LoadFields(const std::string& path, const std::string& table_name) {
  engine::ado::Connection cn;
  cn.ConnectionString = engine::build_connection_string(path);
  cn.Open(cn.ConnectionString, "", "", -1);

  lstFields->clear();

  engine::ado::Recordset rs = cn.OpenSchema(adSchemaColumns, {std::nullopt, std::nullopt, table_name});
  while (!rs.Eof()) {
    lstFields->addItem(QString::fromStdString(rs.Fields("COLUMN_NAME").Value()));
    rs.MoveNext();
  }
  rs.Close();
  cn.Close();
}
