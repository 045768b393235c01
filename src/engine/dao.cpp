/*
 * Opens databases by path, checks table names and runs the one accepted kind of delete statement.
 * Execute passes its text through delete_target, which strips the keywords and brackets, and hands
 * the bare name to jet::empty_table. Once a Database is closed, OpenRecordset and Execute raise an
 * error.
 */
#include "engine/dao.h"

#include "engine/errors.h"
#include "jet/ascii.h"
#include "jet/empty_table.h"
#include "jet/error.h"

namespace engine::dao {
namespace {

// Consumes `word` (letter case ignored) and the white space after it.
bool take_word(std::string_view& s, std::string_view word) {
  if (!jet::ascii::starts_with_ignoring_case(s, word)) return false;
  s.remove_prefix(word.size());
  size_t spaces = 0;
  while (spaces < s.size() && jet::ascii::is_space(s[spaces])) ++spaces;
  s.remove_prefix(spaces);
  // The word must end here, so "DELETED" is refused. By now s has been advanced, even when the
  // result is false.
  return spaces > 0 || s.empty() || s.front() == '[' || s.front() == '*';
}

void trim(std::string_view& s) {
  while (!s.empty() && jet::ascii::is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && (jet::ascii::is_space(s.back()) || s.back() == ';')) s.remove_suffix(1);
}

}  // namespace

std::string delete_target(const std::string& statement) {
  jet::Error refused(jet::err::kBadStatement,
                     "Only a statement that deletes every row of one table (DELETE FROM [name]) can be run.");
  std::string_view s = statement;
  trim(s);
  if (!take_word(s, "DELETE")) throw refused;
  // The star is optional, so the result is ignored. In "DELETE *FROM [t]" this call returns false,
  // yet the star is gone and FROM comes next.
  take_word(s, "*");
  if (!take_word(s, "FROM")) throw refused;
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') throw refused;
  std::string_view name = s.substr(1, s.size() - 2);
  // A bracket inside the name cannot be written in the statement; the error
  // names the table, so the window can say which one it could not empty.
  if (name.find(']') != std::string_view::npos || name.find('[') != std::string_view::npos)
    throw jet::Error(refused).set_table(std::string(name));
  return std::string(name);
}

std::unique_ptr<Recordset> Database::OpenRecordset(const std::string& name) {
  if (!db_) throw jet::Error(err::kObjectClosed, "The database is closed.");
  jet::ReadScope scope(*db_);
  return std::make_unique<Recordset>(db_->table(name).name);
}

void Database::Execute(const std::string& statement) {
  if (!db_) throw jet::Error(err::kObjectClosed, "The database is closed.");
  // delete_target runs first, so a refused statement never reaches the table.
  jet::empty_table(*db_, delete_target(statement));
}

std::unique_ptr<Database> DBEngine::OpenDatabase(const std::string& path) {
  try {
    return std::make_unique<Database>(jet::Database::open(path, jet::OpenMode::kReadWrite, env_));
  } catch (const jet::Error& e) {
    // Only these two errors lead on to the read-only open below; any other goes to the caller
    // unchanged.
    if (e.number() != jet::err::kNoPermission && e.number() != jet::err::kReadOnly) throw;
  }
  return std::make_unique<Database>(jet::Database::open(path, jet::OpenMode::kReadOnly, env_));
}

DBEngine& dbengine() {
  static DBEngine engine;
  return engine;
}

}  // namespace engine::dao
