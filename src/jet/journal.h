// The rollback journal beside a database (`<file>-journal`, named after the
// file's real path, symlinks resolved): the original bytes of every page a
// write changes, stored before the page is written.
//
// A write journals in batches (the bytes are laid out in journal_format.h).
// The first batch goes to `<file>-journal.tmp`, is synced and renamed into
// place (and the folder synced); then the file is marked as being written
// (journal_mark.h) and synced, and only then is its first page written.
// Later batches are appended, each closed by a trailer (its record count and
// the fold of its records' checksums), and synced before their pages are
// written: one sync a batch, as before. At the end the file is synced,
// marked as written and synced, the journal removed and its folder synced,
// and the mark cleared.
//
// An open plays a journal back only while holding the file's lock, and only
// the journal the file's mark names, carrying the mark's salt: one left by
// another write (an old copy put back), of another file, or found where the
// mark names none is left alone, with an error naming it. A mark without its
// journal is an error too, rather than a read of a half-written file. Where
// the file system keeps no extended attributes (no mark can be set), the
// write goes ahead protected by the real-path naming alone: a journal beside
// the file is then played back if it matches the file.
//
// A journal is played back whole or not at all: every record of every
// complete batch must pass; only an unfinished last batch (no trailer, a
// crash before its sync) is ignored, and only when its pages still hold their
// originals. Each record holds the page's original and the content the write
// was leaving there (squeezed: a wiped page takes a few bytes). Hashes of the
// new content could not tell a sector torn inside from a foreign one, so the
// check compares bytes: every 512-byte sector of a journaled page must hold,
// byte for byte, that sector of one of the versions the write gave the page
// (its original, or a content a batch wrote), or one version torn over
// another at any byte (a prefix of one, the rest of the other). Anything else
// (a page edited since, another file) is refused. The header records the
// page size, the file's size before the write and an identity (a hash of
// page 0), which must match too.
//
// What no journal can show: a journal cut exactly at the end of a batch,
// losing whole later batches, reads as one whose later batches never reached
// the disk; and the last batch of a journal cut or damaged so that none of
// its records can be read is ignored, as a crash before its sync leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/env.h"

namespace jet {

// The journal of the file whose real path is `real_path`.
std::string journal_path(const std::string& real_path);
// The journal of the file at `database_path`, by whatever name it is given.
std::string journal_path(Env& env, const std::string& database_path);
// True when a write of the file is pending: a journal lies beside it, or the
// file carries the mark of a write. Only a holder of the exclusive lock may
// act on it (play_back_journal() does).
bool write_pending(Env& env, const std::string& database_path);

// Records of one batch, encoded apart from the writer (the hashing and
// copying can run on another thread while the writer does I/O), then appended
// whole by JournalWriter::append().
class JournalRecords {
 public:
  JournalRecords() = default;
  // As JournalWriter::add() and add_update().
  void add(uint32_t number, std::span<const uint8_t> original, std::span<const uint8_t> updated);
  void add_update(uint32_t number, std::span<const uint8_t> updated);
  size_t size() const { return bytes_.size(); }
  // Room for this many records of each kind, taken at once.
  void reserve(size_t full, size_t updates, uint32_t page_size);

 private:
  friend class JournalWriter;
  explicit JournalRecords(uint64_t salt) : salt_(salt) {}
  uint64_t salt_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<uint64_t> checksums_;  // for the batch's trailer
};

class JournalWriter {
 public:
  // `page0` is page 0 of the file as stored, for the identity.
  JournalWriter(Env& env, std::string database_path, uint32_t page_size, uint64_t file_size,
                std::span<const uint8_t> page0);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Adds a page seen for the first time by this write: its stored original and
  // the stored bytes the write will leave there. Records are written out in
  // chunks as they come (to the temporary name until the first sync), so a
  // batch is never held in memory whole.
  void add(uint32_t number, std::span<const uint8_t> original, std::span<const uint8_t> updated);
  // Adds a newer version of a page already journaled (its original is in an
  // earlier batch).
  void add_update(uint32_t number, std::span<const uint8_t> updated);
  // An empty set of records for this journal, to be filled on any thread
  // and appended (in order with add() and add_update()) by append().
  JournalRecords records() const { return JournalRecords(salt_); }
  void append(const JournalRecords& records);
  // Closes the batch with its trailer and makes it durable; the first time,
  // also publishes the journal and marks the file. Only after this may the
  // batch's pages be written.
  void sync();
  // Once the database is synced: marks the write done, removes the journal
  // for good and clears the mark. The error's description says whether the
  // next open undoes the change or keeps it.
  void remove();
  // Drops a journal that was never published (the database was not touched).
  void discard() noexcept;
  bool published() const { return published_; }
  const std::string& path() const { return path_; }

 private:
  Env& env_;
  std::string database_path_, path_;  // the file's real path, the journal's
  uint64_t salt_;
  std::unique_ptr<PageFile> file_;
  std::unique_ptr<PageFile> database_;  // to sync the file's mark
  std::vector<uint8_t> batch_;
  uint64_t written_ = 0;
  // The open batch: where its first record is, how many it has, their fold.
  uint32_t batch_number_ = 0, batch_count_ = 0;
  uint64_t batch_start_ = 0, batch_fold_ = 0;
  bool published_ = false;
  bool marked_ = false;  // the file carries this write's mark

  static constexpr size_t kWriteChunk = size_t{1} << 20;
  void count(uint64_t checksum);
  void write_out();
  void mark(bool done);
  // Runs a write or sync of the journal, naming the journal by the name it
  // has now in any error.
  template <typename F>
  void journal_io(F&& io);
};

// If a write of the database is pending (see write_pending()), takes the
// file's exclusive lock, looks again, checks that the journal is the one the
// file's mark names and that it belongs to the file as it is now, writes its
// pages back, syncs, clears the mark and removes the journal; true when it
// did. A leftover temporary journal is removed under the lock, and so is the
// journal of a write that was complete. When another process holds the lock
// it is writing and its journal is live: nothing is done. A journal that is
// damaged, old or does not belong to the file, a missing journal, or a file
// that cannot be written to restore it, is an error naming the journal;
// neither file is changed.
bool play_back_journal(Env& env, const std::string& database_path);

// Undoes a failed write from its own journal while the write still holds the
// lock on `database`: no match check (pages may be half written), then syncs,
// clears the mark and removes the journal.
void roll_back_journal(Env& env, PageFile& database, const std::string& database_path);

// Hash of `bytes` used by the journal (records, batches, identity).
uint64_t journal_hash(std::span<const uint8_t> bytes, uint64_t seed = 0);

}  // namespace jet
