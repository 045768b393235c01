// Playing a journal back: which journal (the one the file's mark names), the
// checks that it belongs to this write of this file as the file is now, and
// the restore itself.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <thread>

#include "jet/error.h"
#include "jet/journal.h"
#include "jet/journal_mark.h"
#include "jet/journal_reader.h"

namespace jet {

using namespace journal_format;

namespace {

Error foreign_journal(const std::string& path, const std::string& database, const std::string& why) {
  return Error(err::kDamaged, "The journal " + path + " does not belong to " + database + " as it is now (" + why +
                                  "), so it was not played back and neither file was changed. If the database was "
                                  "replaced or restored from a copy, move the journal away.")
      .set_other(path);
}

Error missing_journal(const std::string& database, const std::string& journal) {
  return Error(err::kDamaged, "A write to " + database + " was interrupted, and the journal " + journal +
                                  " that holds its originals is not there, so the file is half written; it was not "
                                  "opened and nothing was changed. Put the journal back beside the file it was "
                                  "written for, or restore the database from a copy.")
      .set_file(database)
      .set_other(journal);
}

// Per 512-byte sector of a journaled page: the longest prefix it shares with
// any version the write gave the page, and where the longest suffix it
// shares with any begins. A sector holding one version, or one torn over
// another at any byte, has a prefix that reaches the suffix. (Sectors rather
// than whole pages, so that a device writing a page's sectors in any order
// is followed too.)
struct Match {
  uint16_t prefix = 0, suffix_from = 0xFFFF;
};

class Matches {
 public:
  static constexpr uint32_t kSector = 512;
  Matches(uint32_t pages, uint32_t page_size) : sectors_(page_size / kSector), slot_(pages, kNone) {}

  bool seen(uint32_t page) const { return slot_[page] != kNone; }

  void note(uint32_t page, std::span<const uint8_t> stored, std::span<const uint8_t> version) {
    if (slot_[page] == kNone) {
      slot_[page] = static_cast<uint32_t>(matches_.size() / sectors_);
      matches_.resize(matches_.size() + sectors_);
    }
    Match* m = &matches_[size_t{slot_[page]} * sectors_];
    for (uint32_t s = 0; s < sectors_; ++s) {
      const uint8_t* a = stored.data() + s * kSector;
      const uint8_t* b = version.data() + s * kSector;
      uint16_t prefix = 0, suffix = 0;
      while (prefix < kSector && a[prefix] == b[prefix]) ++prefix;
      while (suffix < kSector && a[kSector - 1 - suffix] == b[kSector - 1 - suffix]) ++suffix;
      m[s].prefix = std::max(m[s].prefix, prefix);
      m[s].suffix_from = std::min(m[s].suffix_from, static_cast<uint16_t>(kSector - suffix));
    }
  }

  // A page none of whose versions explains its content; nullopt when every one is explained.
  std::optional<uint32_t> unexplained() const {
    for (uint32_t page = 0; page < slot_.size(); ++page) {
      if (slot_[page] == kNone) continue;
      const Match* m = &matches_[size_t{slot_[page]} * sectors_];
      for (uint32_t s = 0; s < sectors_; ++s)
        if (m[s].prefix < m[s].suffix_from) return page;
    }
    return std::nullopt;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  uint32_t sectors_;
  std::vector<uint32_t> slot_;  // per page of the file: where its sectors' matches are
  std::vector<Match> matches_;
};

void check_size(const Header& h, PageFile& db, const std::string& path, const std::string& db_path) {
  uint64_t size = db.size();
  if (size != h.file_size)
    throw foreign_journal(path, db_path,
                          "the journal is for a file of " + std::to_string(h.file_size) + " bytes, this one has " +
                              std::to_string(size));
  // The format byte of the header page, which a write never changes, gives
  // the database's page size: 2048 bytes for Jet 3, 4096 for Jet 4.
  uint8_t version = 0;
  db.read(0x14, {&version, 1});
  uint32_t db_page_size = version == 0 ? 0x800 : 0x1000;
  if (h.page_size != db_page_size)
    throw foreign_journal(path, db_path,
                          "the journal is for pages of " + std::to_string(h.page_size) + " bytes, this file has pages of " +
                              std::to_string(db_page_size));
}

// Page numbers and duplicates, in all batches.
void check_numbers(JournalReader& journal, uint32_t pages, const std::string& path, const std::string& db_path) {
  std::vector<bool> seen(pages);
  journal.seek(kHeaderSize, journal.size());
  while (journal.next()) {
    uint32_t n = journal.number();
    if (n >= pages) throw foreign_journal(path, db_path, "it names page " + std::to_string(n) + " past the end of the file");
    if (journal.kind() == kFull) {
      if (seen[n]) throw damaged_journal(path, "page " + std::to_string(n) + " is journaled twice");
      seen[n] = true;
    } else if (!seen[n]) {
      throw damaged_journal(path, "page " + std::to_string(n) + " is updated before it is journaled");
    }
  }
}

// Every sector of every page of the complete batches holds one of the
// page's versions, or one torn over another. True when every page holds its
// original already.
bool check_versions(JournalReader& journal, PageFile& db, Matches& matches, const std::string& path,
                    const std::string& db_path) {
  uint32_t page_size = journal.header().page_size;
  std::vector<uint8_t> page(page_size);
  bool untouched = true;
  journal.seek(kHeaderSize, journal.complete_end());
  while (journal.next()) {
    uint32_t n = journal.number();
    db.read(uint64_t{n} * page_size, page);
    if (journal.kind() == kFull) {
      matches.note(n, page, journal.original());
      untouched &= std::equal(page.begin(), page.end(), journal.original().begin());
    }
    matches.note(n, page, journal.updated());
  }
  if (auto n = matches.unexplained())
    throw foreign_journal(path, db_path,
                          "page " + std::to_string(*n) + " holds neither what it held before the write nor what the "
                          "write was leaving there, nor a write of one torn over the other");
  return untouched;
}

// The unfinished last batch was never synced, so none of its pages may have
// been written: a page first journaled there still holds its original (one
// journaled before is held to its earlier versions by check_versions()).
void check_unfinished(JournalReader& journal, PageFile& db, const std::string& path) {
  std::vector<uint8_t> page(journal.header().page_size);
  journal.seek(journal.complete_end(), journal.size());
  while (journal.next()) {
    if (journal.kind() != kFull) continue;
    db.read(uint64_t{journal.number()} * page.size(), page);
    if (!std::equal(page.begin(), page.end(), journal.original().begin()))
      throw damaged_journal(path, "its last batch is not whole, yet page " + std::to_string(journal.number()) +
                                      " of it was written");
  }
}

// Checks that the journal belongs to `db` as it is now; throws otherwise.
// True when the file holds every journaled page's original already.
bool check_belongs(JournalReader& journal, PageFile& db, const std::string& path, const std::string& db_path) {
  const Header& h = journal.header();
  check_size(h, db, path, db_path);
  journal.scan();
  uint32_t pages = static_cast<uint32_t>(h.file_size / h.page_size);
  check_numbers(journal, pages, path, db_path);
  Matches matches(pages, h.page_size);
  bool untouched = check_versions(journal, db, matches, path, db_path);
  check_unfinished(journal, db, path);
  if (!matches.seen(0)) {
    std::vector<uint8_t> page0(h.page_size);
    db.read(0, page0);
    if (journal_hash(page0) != h.identity) throw foreign_journal(path, db_path, "its first page differs");
  }
  return untouched;
}

void write_back(JournalReader& journal, PageFile& db) {
  journal.seek(kHeaderSize, journal.complete_end());
  uint32_t page_size = journal.header().page_size;
  while (journal.next())
    if (journal.kind() == kFull) db.write(uint64_t{journal.number()} * page_size, journal.original());
  db.sync();
}

void remove_durably(Env& env, const std::string& path) {
  env.remove(path);
  env.sync_directory_of(path);
}

// After a complete playback or an undone write, synced: the mark goes first,
// then the journal. A crash in between leaves a journal whose pages all hold
// their originals, which the next open removes.
void finish(Env& env, PageFile& db, const std::string& database, const std::string& journal, bool marked) {
  if (marked) {
    clear_mark(env, database);
    db.sync();
  }
  remove_durably(env, journal);
}

// The salt of the journal at `path`; nothing when there is none or it has no
// readable header.
std::optional<uint64_t> salt_of(Env& env, const std::string& path) {
  try {
    auto file = env.open_journal(path);
    if (!file) return std::nullopt;
    return JournalReader(*file, path).header().salt;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Whether `other` names the file `db` reads, or nothing at all (a hard link
// renamed or removed since); false for another file, such as the original of
// a copy.
bool same_file_or_gone(Env& env, PageFile& db, const std::string& other) {
  std::unique_ptr<PageFile> file;
  try {
    file = env.open(other, OpenMode::kReadOnly);
  } catch (const Error&) {
    return true;
  }
  auto a = db.identity(), b = file->identity();
  return !a || !b || *a == *b;
}

// The journal of the pending write `mark` records: the one beside this name
// of the file when it carries the mark's salt (a copy made with its
// journal), else the one the mark names when it was made for this file.
std::string pending_journal(Env& env, PageFile& db, const std::string& beside, const PendingMark& mark) {
  if (salt_of(env, beside) == mark.salt) return beside;
  const std::string& named = mark.journal;
  std::string suffix = journal_path(std::string());
  if (named != beside && named.size() > suffix.size() && env.exists(named) &&
      same_file_or_gone(env, db, named.substr(0, named.size() - suffix.size())))
    return named;
  if (env.exists(beside)) return beside;  // refused below for its salt
  throw missing_journal(db.name(), named);
}

// The write the mark records was complete: its journal, if still there, is
// removed for good; then the mark. A mark saying "written" that comes back
// after a crash is cleared again, so it needs no sync.
void finish_complete_write(Env& env, const std::string& database, const std::string& beside, const PendingMark& mark) {
  for (const std::string& journal : {beside, mark.journal})
    if (salt_of(env, journal) == mark.salt) remove_durably(env, journal);
  clear_mark(env, database);
}

}  // namespace

bool play_back_journal(Env& env, const std::string& database_path) {
  std::string real = env.real_path(database_path);
  std::string beside = journal_path(real);
  std::string temporary = beside + ".tmp";
  MarkLookup look = read_mark(env, real);
  bool journal = look.mark || env.exists(beside);
  if (!journal && !env.exists(temporary)) return false;

  std::unique_ptr<PageFile> db;
  try {
    db = env.open(real, OpenMode::kReadWrite);
  } catch (const Error& e) {
    if (!journal) return false;  // only a leftover temporary file: the database was never touched
    // A write marked complete left the file whole; only its mark is left to clear.
    if (look.mark && look.mark->state == PendingMark::State::kWritten && !env.exists(beside) &&
        !env.exists(look.mark->journal))
      return false;
    std::string named = look.mark ? look.mark->journal : beside;
    throw Error(e.number(), "The journal " + named + " left by an interrupted write must be played back before " +
                                database_path + " can be read, but the database cannot be opened for writing: " +
                                e.description())
        .set_other(named);
  }
  // While the lock is held by a writer at work, its journal is live; the
  // lock may also be held for a moment by a reader. Waits a few seconds for
  // either to finish, as reads do, then leaves the journal to its writer.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!db->lock_exclusive()) {
    if (std::chrono::steady_clock::now() >= deadline || (!write_pending(env, real) && !env.exists(temporary)))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  struct Unlock {
    PageFile& f;
    ~Unlock() { f.unlock(); }
  } unlock{*db};

  // Under the lock: a temporary journal never got its name, so its write
  // never touched the database.
  if (env.exists(temporary)) env.remove(temporary);
  // Looked up again: the writer may have finished since.
  look = read_mark(env, real);
  if (look.mark && look.mark->state == PendingMark::State::kWritten) {
    finish_complete_write(env, real, beside, *look.mark);
    look.mark.reset();
  }
  std::string path = look.mark ? pending_journal(env, *db, beside, *look.mark) : beside;
  auto file = env.open_journal(path);
  if (!file) {
    if (look.mark) throw missing_journal(real, path);
    return false;
  }
  JournalReader reader(*file, path);
  if (look.mark && reader.header().salt != look.mark->salt)
    throw foreign_journal(path, real, "it was left by another write of the file than the one its mark says is pending");
  bool untouched = check_belongs(reader, *db, path, real);
  if (!look.mark && look.supported) {
    // No write of the file is pending: the journal is older than its last
    // write. Only one that would change nothing goes (a crash between the
    // journal's publishing and the mark, or between the mark's clearing and
    // the journal's removal).
    if (!untouched)
      throw foreign_journal(path, real, "the file carries no mark of a pending write, so the journal is older than "
                                        "the file's last write");
    file.reset();
    remove_durably(env, path);
    return true;
  }
  try {
    write_back(reader, *db);
  } catch (const Error& e) {
    throw Error(e.number(), "Cannot restore " + database_path + " from the journal " + path +
                                " left by an interrupted write: " + e.description())
        .set_other(path);
  }
  file.reset();
  finish(env, *db, real, path, look.mark.has_value());
  return true;
}

void roll_back_journal(Env& env, PageFile& database, const std::string& database_path) {
  std::string real = env.real_path(database_path);
  std::string path = journal_path(real);
  auto file = env.open_journal(path);
  if (!file) return;
  JournalReader reader(*file, path);
  reader.scan();
  write_back(reader, database);
  file.reset();
  finish(env, database, real, path, read_mark(env, real).mark.has_value());
}

}  // namespace jet
