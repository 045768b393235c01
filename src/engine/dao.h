// The DAO-shaped calls the emptying command makes: one engine object for the
// program, databases opened by path (shared, read and write, or read-only
// when the file cannot be written), record sets opened by name as a guard,
// and Execute for the one statement this program runs.
#pragma once

#include <memory>
#include <string>

#include "jet/database.h"

namespace engine::dao {

// A table opened by name. It is not read: opening it is the check that the
// name is a table.
class Recordset {
 public:
  explicit Recordset(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void Close() {}

 private:
  std::string name_;
};

class Database {
 public:
  explicit Database(std::unique_ptr<jet::Database> db) : db_(std::move(db)) {}

  // 3078 for an empty name or no object of that name, 3251 for a saved
  // query, a linked table or a system object.
  std::unique_ptr<Recordset> OpenRecordset(const std::string& name);

  // Runs `DELETE FROM [name]` or `DELETE * FROM [name]` (keywords in any
  // letter case); any other statement is 3129.
  void Execute(const std::string& statement);

  void Close() { db_.reset(); }

 private:
  std::unique_ptr<jet::Database> db_;
};

class DBEngine {
 public:
  explicit DBEngine(jet::Env& env = jet::Env::posix()) : env_(env) {}

  // Opens the file for reading and writing, or read-only when it cannot be
  // written (then Execute fails with 3027 and nothing changes).
  std::unique_ptr<Database> OpenDatabase(const std::string& path);

 private:
  jet::Env& env_;
};

// The program's engine object, created on first use and kept until the end.
DBEngine& dbengine();

// The table a delete statement names, or error 3129 when it is no delete
// statement of the accepted forms.
std::string delete_target(const std::string& statement);

}  // namespace engine::dao
