// A connection to one Jet database in the shape the schema reader uses: set
// the connection string, open, ask for a schema rowset, close. The file is
// opened read-only; a connection never changes it. Destroying an open
// connection closes it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ado_recordset.h"

namespace jet {
class Database;
}

namespace engine::ado {

enum SchemaEnum {
  adSchemaColumns = 4,
  adSchemaTables = 20,
};

// One entry per restriction column; std::nullopt means "no restriction",
// which is not the same as an empty text.
using Restrictions = std::vector<std::optional<std::string>>;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string ConnectionString;

  // Opens the database the connection string names (`connection_string` when
  // given, else the ConnectionString property). User name and password must be
  // empty; options -1 means unspecified. Engine errors pass through unchanged.
  void Open(const std::string& connection_string = "", const std::string& user_id = "",
            const std::string& password = "", long options = -1);
  // adSchemaTables: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE.
  // adSchemaColumns: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME.
  Recordset OpenSchema(SchemaEnum schema, const Restrictions& restrictions = {});
  void Close();

  bool is_open() const { return db_ != nullptr; }

 private:
  std::unique_ptr<jet::Database> db_;
};

}  // namespace engine::ado
