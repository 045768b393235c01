// The engine's front door: open a database file by path, list its objects,
// read a table's definition and rows. Reading never changes the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/catalog.h"
#include "jet/env.h"
#include "jet/names.h"
#include "jet/page_cache.h"
#include "jet/page_file.h"
#include "jet/row.h"
#include "jet/table_def.h"

namespace jet {

class Database {
 public:
  friend class ReadScope;

  // Opens the file at `path`, first playing back a journal an interrupted
  // write left beside it. Errors: 3024 missing, 3051 no permission, 3343 not a
  // Jet 3 / Jet 4 database, 3031 password, 3049 damaged (file or journal),
  // 3035 out of memory.
  static std::unique_ptr<Database> open(const std::string& path, OpenMode mode = OpenMode::kReadOnly,
                                        Env& env = Env::posix());
  // Opens a database held by any PageFile (tests, fuzzing); no journal is kept
  // for it unless `env` is given.
  static std::unique_ptr<Database> open(std::unique_ptr<PageFile> file, Env* env = nullptr);

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  Version version() const { return cache_->format().version; }
  const Header& header() const { return cache_->header(); }
  const std::string& file_name() const { return file_->name(); }

  // Every catalog object in storage order.
  const std::vector<CatalogObject>& objects() const { return catalog_; }
  // The ordinary user tables, in catalog order.
  std::vector<const CatalogObject*> tables() const;
  // The object of that name: the one spelt exactly so, else the one that
  // matches with letter case ignored; nullptr when none. 3078 when there is
  // no exact match and several match with letter case ignored.
  const CatalogObject* find(std::string_view name) const;
  // The local table of that name, found as `find` finds it: 3078 when there
  // is none (or the name is empty, or ambiguous), 3251 for a saved query, a
  // linked table, or a system table unless `system_tables` admits those.
  const CatalogObject& table(std::string_view name, bool system_tables = false) const;

  // The definition of a local table (ordinary or system).
  TableDef table_def(const CatalogObject& table);
  // A cursor over the rows of `def`, which must outlive it.
  RowCursor rows(const TableDef& def);

  std::vector<Relationship> relationships();

  // True once a read went ahead without the shared lock because the file
  // system refuses locks: a write by another process at the same time could
  // then be seen half done. A caller may want to say so.
  bool reads_unlocked() const { return file_->read_unlocked(); }

  PageCache& cache() { return *cache_; }
  PageFile& file() { return *file_; }
  // The file system the journal goes through; nullptr for a database that has
  // no path (then writes go straight to the file).
  Env* env() const { return env_; }

 private:
  Database(std::unique_ptr<PageFile> file, Env* env);
  void begin_read();
  void end_read();
  void lock_for_reading();

  std::unique_ptr<PageFile> file_;
  Env* env_;
  std::unique_ptr<PageCache> cache_;
  std::vector<CatalogObject> catalog_;
  int read_depth_ = 0;
};

// Holds the file's shared lock for one read operation (a listing, a dump, a
// fetch), so everything it reads comes from one committed state: a writer
// waits until the scope ends. Scopes nest; the outermost takes the lock and,
// when the file was written since the pages in the cache were read, drops
// them. 3045 when a writer keeps the file locked for more than a moment.
// A write that another process left half done (it crashed) is played back
// before anything is read; when it cannot be, the scope fails with the
// playback's error (naming the journal) and nothing half written is read.
class ReadScope {
 public:
  explicit ReadScope(Database& db) : db_(db) { db_.begin_read(); }
  ~ReadScope() { db_.end_read(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  Database& db_;
};

}  // namespace jet
