/*
 * Opens one Jet database read-only from a connection string and answers schema requests from it.
 * The pointer db_ stands for the open state: OpenSchema and Close raise an error while it is
 * empty, Open while it is set. After Close the same object can be opened again.
 */
#include "engine/ado_connection.h"

#include "engine/connection_string.h"
#include "engine/errors.h"
#include "engine/schema_rowsets.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/names.h"

namespace engine::ado {

Connection::Connection() = default;
// Defined here because the header only forward-declares jet::Database, and deleting db_ needs the
// complete type.
Connection::~Connection() = default;

void Connection::Open(const std::string& connection_string, const std::string& user_id,
                      const std::string& password, long /*options*/) {
  if (db_) throw jet::Error(err::kInvalidArgument, "The connection is already open.");
  if (!user_id.empty() || !password.empty())
    throw jet::Error(err::kInvalidArgument, "A user name or password cannot be given; this program opens only databases without a password.");
  const ConnectionSettings settings =
      parse_connection_string(connection_string.empty() ? ConnectionString : connection_string);
  if (!jet::same_name(settings.provider, kJetProvider))
    throw jet::Error(err::kUnknownProvider, "The provider \"" + settings.provider + "\" is not supported; only " +
                                                std::string(kJetProvider) + " is.");
  if (settings.data_source.empty())
    throw jet::Error(jet::err::kFileNotFound, "No database file has been chosen.");
  // db_ is assigned only once the open has returned, so a failed Open leaves the connection closed
  // and ready for another try.
  db_ = jet::Database::open(settings.data_source, jet::OpenMode::kReadOnly);
}

Recordset Connection::OpenSchema(SchemaEnum schema, const Restrictions& restrictions) {
  if (!db_) throw jet::Error(err::kObjectClosed, "The connection is closed.");
  // Held until the rowset is built; the rows returned are text that the record set owns.
  jet::ReadScope scope(*db_);
  switch (schema) {
    case adSchemaTables:
      return tables_rowset(*db_, restrictions);
    case adSchemaColumns:
      return columns_rowset(*db_, restrictions);
  }
  throw jet::Error(err::kInvalidArgument, "The schema " + std::to_string(schema) + " is not supported.");
}

void Connection::Close() {
  if (!db_) throw jet::Error(err::kObjectClosed, "The connection is closed.");
  db_.reset();
}

}  // namespace engine::ado
