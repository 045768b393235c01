#include "jet/database.h"

#include <vector>

#include "jet/error.h"
#include "jet/header.h"
#include "jet/journal.h"
#include "jet/wipe.h"

namespace jet {
namespace {

Header read_header(PageFile& file) {
  uint64_t size = file.size();
  if (size < 0x800) throw Error(err::kNotADatabase, file.name() + " is not a Jet 3 or Jet 4 database file (the file is too short).").set_file(file.name());
  std::vector<uint8_t> page0(0x800);
  file.read(0, page0);
  Header header = parse_header(page0, file.name());
  if (header.has_password)
    throw Error(err::kPassword, "The database " + file.name() + " is protected by a password; this program opens only databases without one.").set_file(file.name());
  return header;
}

Error in_use(const std::string& name) {
  return Error(err::kLocked, "The file " + name + " is in use by another process that is writing to it.").set_file(name);
}

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, OpenMode mode, Env& env) {
  if (path.empty()) throw Error(err::kFileNotFound, "No database file has been chosen.");
  auto file = env.open(path, mode);  // missing file, permissions: reported before the journal
  bool rolled_back = play_back_journal(env, path);
  finish_interrupted_wipe(env, path, rolled_back);
  return open(std::move(file), &env);
}

std::unique_ptr<Database> Database::open(std::unique_ptr<PageFile> file, Env* env) {
  return std::unique_ptr<Database>(new Database(std::move(file), env));
}

Database::Database(std::unique_ptr<PageFile> file, Env* env) : file_(std::move(file)), env_(env) {
  ++read_depth_;
  if (!file_->lock_shared()) throw in_use(file_->name());
  try {
    file_->version();  // notices a size another process left
    Header header = read_header(*file_);
    cache_ = std::make_unique<PageCache>(*file_, header);
    catalog_ = read_catalog(*cache_);
  } catch (...) {
    file_->unlock_shared();
    throw;
  }
  end_read();
}

void Database::begin_read() {
  if (read_depth_++ != 0) return;
  if (!file_->lock_shared()) {
    --read_depth_;
    throw in_use(file_->name());
  }
  cache_->revalidate();
}

void Database::end_read() {
  if (--read_depth_ == 0) file_->unlock_shared();
}

Database::~Database() = default;

std::vector<const CatalogObject*> Database::tables() const {
  std::vector<const CatalogObject*> out;
  for (const CatalogObject& o : catalog_)
    if (o.kind == ObjectKind::kTable) out.push_back(&o);
  return out;
}

const CatalogObject* Database::find(std::string_view name) const {
  // An exact match wins: a file edited by other tools may hold names that
  // differ only in letter case, and each must stay reachable.
  const CatalogObject* folded = nullptr;
  const CatalogObject* other = nullptr;
  for (const CatalogObject& o : catalog_) {
    if (o.kind == ObjectKind::kOther) continue;
    if (o.name == name) return &o;
    if (!same_name(o.name, name)) continue;
    if (!folded) folded = &o;
    else if (!other) other = &o;
  }
  if (other)
    throw Error(err::kNoSuchObject, "The name '" + shown_name(name) + "' is ambiguous in " + file_name() +
                                        ": it matches both '" + shown_name(folded->name) + "' and '" +
                                        shown_name(other->name) + "', which differ only in letter case.");
  return folded;
}

const CatalogObject& Database::table(std::string_view name, bool system_tables) const {
  const CatalogObject* object = name.empty() ? nullptr : find(name);
  const std::string shown = object ? shown_name(object->name) : shown_name(name);
  if (!object)
    throw Error(err::kNoSuchObject, "There is no table named '" + shown + "' in " + file_name() + ".")
        .set_file(file_name())
        .set_table(std::string(name));
  switch (object->kind) {
    case ObjectKind::kTable: return *object;
    case ObjectKind::kQuery:
      throw Error(err::kNotOpenable, shown + " is a saved query, not a table.").set_table(object->name);
    case ObjectKind::kLinkedTable:
      throw Error(err::kNotOpenable, shown + " is a linked table; open it in the database it links to.")
          .set_table(object->name);
    case ObjectKind::kSystemTable:
      if (system_tables) return *object;
      throw Error(err::kNotOpenable, shown + " is a system table, which this program does not open or change.")
          .set_table(object->name);
    default: throw Error(err::kNoSuchObject, "There is no table named '" + shown + "' in " + file_name() + ".");
  }
}

TableDef Database::table_def(const CatalogObject& table) {
  if (table.kind != ObjectKind::kTable && table.kind != ObjectKind::kSystemTable)
    throw Error(err::kNotOpenable, shown_name(table.name) + " is not a local table.").set_table(table.name);
  return read_table_def(*cache_, table.tdef_page);
}

RowCursor Database::rows(const TableDef& def) { return RowCursor(*cache_, def); }

std::vector<Relationship> Database::relationships() { return read_relationships(*cache_, catalog_); }

}  // namespace jet
