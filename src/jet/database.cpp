#include "jet/database.h"

#include <vector>

#include "jet/error.h"
#include "jet/header.h"
#include "jet/journal.h"
#include "jet/properties.h"
#include "jet/wipe.h"
#include "jet/write_traces.h"

namespace jet {
namespace {

Header read_header(PageFile& file) {
  uint64_t size = file.size();
  if (size < 0x800) throw Error(err::kNotADatabase, file.name() + " is not an Access database file (the file is too short).").set_file(file.name());
  std::vector<uint8_t> page0(0x800);
  file.read(0, page0);
  Header header = parse_header(page0, file.name());
  // Refused before any page past the header is read; the password itself is
  // never looked at.
  if (!header.encryption.empty())
    throw Error(err::kPassword, "The database " + file.name() + " is encrypted with a password (Office encryption, " +
                                    header.encryption + "); this program opens only databases without one.")
        .set_file(file.name());
  if (header.has_password)
    throw Error(err::kPassword, "The database " + file.name() + " is protected by a password; this program opens only databases without one.").set_file(file.name());
  return header;
}

Error in_use(const std::string& name) {
  return Error(err::kLocked, "The file " + name + " is in use by another process that is writing to it.").set_file(name);
}

// What a write of `file` left behind. Asked under the shared lock, when no
// writer can be at work, so a journal found beside the file, or the file's
// own mark of a write, is one an interrupted write (its process crashed)
// left, to be played back before the file is read. A write that died after
// it was complete (its mark says so) left a whole file: it may be read even
// when this open cannot tidy the mark and journal away (the next open that
// can write does).
WriteTraces traces_of(Env& env, const PageFile& file) { return find_write_traces(env, file.name()); }

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, OpenMode mode, Env& env) {
  if (path.empty()) throw Error(err::kFileNotFound, "No database file has been chosen.");
  // A journal an interrupted write left is played back once the shared lock
  // is held (see lock_for_reading), never while a writer may be at work: a
  // reader that waited for a live writer's lock would keep new readers and
  // the next writer out while it waited.
  return reporting_memory("opening " + path, [&] { return open(env.open(path, mode), &env); });
}

std::unique_ptr<Database> Database::open(std::unique_ptr<PageFile> file, Env* env) {
  return std::unique_ptr<Database>(new Database(std::move(file), env));
}

Database::Database(std::unique_ptr<PageFile> file, Env* env) : file_(std::move(file)), env_(env) {
  ++read_depth_;
  lock_for_reading();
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
  try {
    lock_for_reading();
  } catch (...) {
    --read_depth_;
    throw;
  }
  cache_->revalidate();
}

// The shared lock of an outermost read. A pending write found under it is
// played back first, with the lock let go meanwhile (playback takes the
// exclusive lock, which this open's shared one would keep out).
void Database::lock_for_reading() {
  if (!file_->lock_shared()) throw in_use(file_->name());
  if (!env_) return;
  // Pages a committed write gave back, and a crash left unwiped, are wiped
  // before the file is read (a list that cannot be finished yet does not
  // keep the file from being read).
  const WriteTraces traces = traces_of(*env_, *file_);
  if (!traces.any()) return;
  file_->unlock_shared();
  bool rolled_back = false;
  try {
    if (traces.write_pending()) rolled_back = play_back_journal(*env_, file_->name());
    finish_interrupted_wipe(*env_, file_->name(), rolled_back);
  } catch (const Error& e) {
    if (traces_of(*env_, *file_).left_whole()) {
      if (!file_->lock_shared()) throw in_use(file_->name());
      return;
    }
    if (e.number() != err::kCannotLock) throw;
    // Without locks no one can tell whether the journal's writer is still at work.
    throw Error(e.number(), "An interrupted write left the journal " + journal_path(*env_, file_->name()) + " beside " +
                                file_->name() + ", which cannot be played back safely: " + e.description())
        .set_file(file_->name());
  }
  if (!file_->lock_shared()) throw in_use(file_->name());
  const WriteTraces left = traces_of(*env_, *file_);
  if (!left.write_pending() || left.left_whole()) return;
  file_->unlock_shared();
  throw Error(err::kLocked, "An interrupted write left the journal " + journal_path(*env_, file_->name()) + " beside " +
                                file_->name() +
                                ", which another process keeps from being played back; the file was not read. Try "
                                "again in a moment.")
      .set_file(file_->name());
}

bool Database::try_begin_read() {
  if (read_depth_ != 0) {
    ++read_depth_;
    return true;
  }
  if (!file_->try_lock_shared()) return false;
  ++read_depth_;
  if (env_ && traces_of(*env_, *file_).write_pending()) {
    // A crashed write's journal (rare): played back as any read plays it back.
    file_->unlock_shared();
    try {
      lock_for_reading();
    } catch (...) {
      --read_depth_;
      throw;
    }
  }
  cache_->revalidate();
  return true;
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
                                        shown_name(other->name) + "', which differ only in letter case.")
        .set_file(file_name())
        .set_table(std::string(name))
        .set_other(other->name);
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
    default:
      throw Error(err::kNoSuchObject, "There is no table named '" + shown + "' in " + file_name() + ".")
          .set_file(file_name())
          .set_table(std::string(name));
  }
}

TableDef Database::table_def(const CatalogObject& table) {
  if (table.kind != ObjectKind::kTable && table.kind != ObjectKind::kSystemTable)
    throw Error(err::kNotOpenable, shown_name(table.name) + " is not a local table.").set_table(table.name);
  TableDef def = read_table_def(*cache_, table.tdef_page);
  if (def.has_calculated_columns()) read_result_types(table, def);
  return def;
}

// A calculated column's descriptor may name another type than its result's
// (a currency result under a double type byte); the column's ResultType
// property says which. Without one the descriptor's type stands.
void Database::read_result_types(const CatalogObject& table, TableDef& def) {
  const std::string stored = read_object_properties(*cache_, table);
  const std::vector<PropertyBlock> blocks =
      read_properties({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()}, table.catalog_row.page);
  for (Column& c : def.columns) {
    if (!c.calculated()) continue;
    std::optional<std::string> type = find_property(blocks, c.name, "ResultType");
    if (type && !type->empty()) c.result_type = static_cast<uint8_t>((*type)[0]);
  }
}

RowCursor Database::rows(const TableDef& def) { return RowCursor(*cache_, def); }

std::vector<Relationship> Database::relationships() { return read_relationships(*cache_, catalog_); }

}  // namespace jet
