// Fuzz target: a database with a fuzzed rollback journal beside it, in a
// folder held in memory (see journal_input.h for the input's layout). The
// database is opened read-only and, in a fresh folder, read-write. Either the
// journal is refused with jet::Error and the database is byte for byte what
// it was, or it is played back: the journal is gone, the file keeps its size,
// and every page that changed now holds a page-sized block of the journal.
// After a read-write open the input may empty a table through the journal
// and crash at a chosen step; the next open must then put back exactly the
// file as it was before the emptying when the journal is still there (unless
// the file was already marked as completely written). A
// playback may crash too: the open after it must end with the file an
// uninterrupted playback leaves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "journal_input.h"
#include "memory_env.h"

namespace {

const std::string kPath = "/fuzz/db.mdb";
const std::string kJournal = jet::journal_path(kPath);
const std::string kTemporary = kJournal + ".tmp";
const std::string kMark = "user.mdbbosalt.journal";

// Ends the run at a broken promise, naming the line that checked it.
void check(bool ok, unsigned line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_journal: check at line %u failed\n", line);
  std::abort();
}

size_t read_all(jet::Database& db) {
  size_t n = 0;
  for (const jet::CatalogObject& object : db.objects()) {
    if (object.kind != jet::ObjectKind::kTable && object.kind != jet::ObjectKind::kSystemTable) continue;
    try {
      jet::TableDef def = db.table_def(object);
      jet::RowCursor cursor = db.rows(def);
      while (cursor.next())
        for (size_t i = 0; i < def.columns.size(); ++i) n += cursor.value(i).bytes.size();
    } catch (const jet::Error&) {
    }
  }
  return n;
}

bool holds_block(const std::vector<uint8_t>& journal, const uint8_t* page, size_t size) {
  return std::search(journal.begin(), journal.end(), page, page + size) != journal.end();
}

// A played-back file: the same size, and each page that changed is a copy of
// one stored in the journal.
void check_played_back(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       const std::vector<uint8_t>& journal) {
  check(after.size() == before.size());
  check(journal.size() >= 12);
  uint32_t page_size = fuzz::load32(journal.data() + 8);
  check(page_size == 0x800 || page_size == 0x1000);
  for (size_t at = 0; at + page_size <= before.size(); at += page_size)
    if (std::memcmp(before.data() + at, after.data() + at, page_size) != 0)
      check(holds_block(journal, after.data() + at, page_size));
}

// `after` is `before` with some of its pages zeroed and maybe a run of pages
// cut off its end (counted in blocks of the smallest page size, 2 KB).
bool only_wiped(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  constexpr size_t kBlock = 0x800;
  if (after.size() > before.size() || after.size() % kBlock != before.size() % kBlock) return false;
  for (size_t at = 0; at < after.size(); at += kBlock) {
    size_t n = std::min(kBlock, after.size() - at);
    if (std::memcmp(before.data() + at, after.data() + at, n) == 0) continue;
    for (size_t i = 0; i < n; ++i)
      if (after[at + i] != 0) return false;
  }
  return true;
}

// Empties one table through the journal, crashing at `step` (0: never), then
// opens the file again as the next run of the program would.
void empty_and_recover(fuzz::MemoryEnv& env, std::unique_ptr<jet::Database> db, uint8_t crash) {
  std::vector<const jet::CatalogObject*> tables = db->tables();
  if (tables.empty()) return;
  std::string name = tables[(crash >> 6) % tables.size()]->name;
  const std::vector<uint8_t> before = *env.get(kPath);
  env.arm(crash & 0x3F);
  bool failed = false;
  try {
    jet::empty_table(*db, name, 2);
  } catch (const jet::Error&) {
    failed = true;
  }
  db.reset();
  bool crashed = env.crashed();
  env.arm(0);
  // Pages an emptying gives back may end the file, which is then cut short.
  check(env.get(kPath)->size() <= before.size());
  if (!crashed) {
    // Finished either way: no journal left, and a failure changed nothing.
    check(!env.exists(kJournal) && !env.exists(kTemporary));
    if (failed) check(*env.get(kPath) == before);
    return;
  }
  bool journal_left = env.exists(kJournal);
  // A mark saying "written" was set after the emptying was complete and
  // synced: the next open keeps the change and only removes the journal.
  const std::string* mark = env.attribute(kPath, kMark);
  bool complete = mark && mark->compare(0, 3, "1 C") == 0;
  const std::vector<uint8_t> crashed_state = *env.get(kPath);
  std::unique_ptr<jet::Database> again;
  try {
    again = jet::Database::open(kPath, jet::OpenMode::kReadWrite, env);
  } catch (const jet::Error&) {
    // The file opened before the emptying; what the journal puts back must open too.
    check(!journal_left);
    return;
  }
  check(!env.exists(kJournal) && !env.attribute(kPath, kMark));
  // A temporary journal never got its name, so its write never touched the
  // file; an open leaves it for the next writer to remove.
  if (env.exists(kTemporary)) check(*env.get(kPath) == before);
  if (journal_left && !complete) check(*env.get(kPath) == before);
  // Otherwise what the crash left stands, with the pages the emptying gave
  // back wiped (zeroed, or cut off the end) by the open that finished it.
  else check(only_wiped(crashed_state, *env.get(kPath)));
}

void put_files(fuzz::MemoryEnv& env, const fuzz::JournalCase& c, const std::vector<uint8_t>& file,
               const std::vector<uint8_t>& journal) {
  env.put(kPath, file);
  env.set_attributes_supported(!(c.database & fuzz::kNoAttributes));
  if ((c.database & fuzz::kMarked) && !(c.database & fuzz::kNoAttributes))
    env.set_attribute(kPath, kMark, fuzz::mark_for(journal, kJournal));
  if (!journal.empty()) env.put(kJournal, journal);
  if (c.flags & fuzz::kTemporary) env.put(kTemporary, journal);
  if (c.flags & fuzz::kReadOnlyFile) env.set_read_only(kPath);
}

// Opens the folder once; returns the database file as the open left it.
std::vector<uint8_t> open_once(const fuzz::JournalCase& c, const std::vector<uint8_t>& file,
                               const std::vector<uint8_t>& journal, jet::OpenMode mode) {
  fuzz::MemoryEnv env;
  put_files(env, c, file, journal);
  bool has_journal = !journal.empty();

  std::unique_ptr<jet::Database> db;
  try {
    db = jet::Database::open(kPath, mode, env);
  } catch (const jet::Error& e) {
    check(e.number() != 0 && !e.description().empty());
    if (env.exists(kJournal)) {
      check(*env.get(kPath) == file);  // refused: nothing changed
    } else if (has_journal) {
      check_played_back(file, *env.get(kPath), journal);  // played back, then the file itself was refused
    } else {
      check(*env.get(kPath) == file);
    }
    return *env.get(kPath);
  }
  // Opened: any journal was played back and removed, any temporary one
  // removed, and no mark of a pending write is left.
  check(!env.exists(kJournal));
  check(!env.attribute(kPath, kMark));
  if (has_journal) {
    check(!(c.flags & fuzz::kReadOnlyFile));
    check(!env.exists(kTemporary));
    check_played_back(file, *env.get(kPath), journal);
  } else {
    check(*env.get(kPath) == file);
  }
  const std::vector<uint8_t> opened = *env.get(kPath);
  volatile size_t sink = read_all(*db);
  (void)sink;
  check(*env.get(kPath) == opened);  // reading writes nothing
  if (mode == jet::OpenMode::kReadWrite && (c.flags & fuzz::kEmptyAfter) && !(c.flags & fuzz::kReadOnlyFile))
    empty_and_recover(env, std::move(db), c.crash_step);
  return opened;
}

// A playback cut short by a crash at `step` leaves the journal in place, so
// the next open ends where an uninterrupted one (`clean`) ended.
void crash_playback(const fuzz::JournalCase& c, const std::vector<uint8_t>& file, const std::vector<uint8_t>& journal,
                    const std::vector<uint8_t>& clean) {
  fuzz::MemoryEnv env;
  put_files(env, c, file, journal);
  env.arm(c.crash_step & 0x3F);
  try {
    jet::Database::open(kPath, jet::OpenMode::kReadWrite, env);
    return;
  } catch (const jet::Error&) {
    if (!env.crashed()) return;
  }
  env.arm(0);
  try {
    jet::Database::open(kPath, jet::OpenMode::kReadWrite, env);
  } catch (const jet::Error&) {
  }
  check(*env.get(kPath) == clean);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& databases = fuzz::journal_databases();
  fuzz::JournalCase c = fuzz::decode_case(data, size);
  std::vector<uint8_t> file = databases[(c.database & fuzz::kDatabaseBits) % databases.size()].bytes;
  fuzz::apply_patches(file, c.patches);
  fuzz::make_consistent(c.journal, c.flags, file);
  open_once(c, file, c.journal, jet::OpenMode::kReadOnly);
  std::vector<uint8_t> clean = open_once(c, file, c.journal, jet::OpenMode::kReadWrite);
  if ((c.flags & fuzz::kCrashPlayback) && (c.crash_step & 0x3F) != 0) crash_playback(c, file, c.journal, clean);
  return 0;
}
