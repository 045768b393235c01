// The rollback journal beside a database (`<file>-journal`): the original
// bytes of every page a write changes, stored before the page is written.
//
// A write journals in batches. The first batch goes to `<file>-journal.tmp`,
// is synced and renamed into place (and the folder synced) before the
// database is touched, so the journal's name only ever holds a complete
// header; later batches are appended and synced before their pages are
// written. Every record carries a checksum, so a batch cut short by a crash
// ends the journal there (its pages were not written yet).
//
// The header records the page size, the file's size before the write and an
// identity (a hash of page 0); each record holds the page's original and a
// hash of every 512-byte sector of what the write was going to leave there. A
// journal is played back only when it belongs to the file as it is now: same
// size, same page 0, and every sector of every journaled page holding either
// its old or its new content. Anything else (a file restored from a copy, a
// journal from another file, a crafted one) is left alone, with an error
// naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/env.h"

namespace jet {

std::string journal_path(const std::string& database_path);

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
  // Makes the batch durable. Only after this may its pages be written.
  void sync();
  // Removes the journal for good once the database is synced. A failure to
  // unlink and a failure to make the unlink durable are told apart in the
  // error's description.
  void remove();
  // Drops a journal that was never published (the database was not touched).
  void discard() noexcept;
  bool published() const { return published_; }
  const std::string& path() const { return path_; }

 private:
  Env& env_;
  std::string database_path_, path_;
  uint64_t salt_;
  std::unique_ptr<PageFile> file_;
  std::vector<uint8_t> batch_;
  uint64_t written_ = 0;
  bool published_ = false;

  static constexpr size_t kWriteChunk = size_t{1} << 20;
  void write_out();
};

// If a journal lies beside the database, takes the file's exclusive lock,
// looks again, checks that the journal belongs to the file, writes its pages
// back, syncs and removes it; true when it did. A leftover temporary journal
// is removed under the lock. When another process holds the lock it is
// writing and its journal is live: nothing is done. A journal that is
// damaged or does not belong to the file, or a file that cannot be written to
// restore it, is an error naming the journal; neither file is changed.
bool play_back_journal(Env& env, const std::string& database_path);

// Undoes a failed write from its own journal while the write still holds the
// lock on `database`: no match check (pages may be half written), then syncs
// and removes the journal.
void roll_back_journal(Env& env, PageFile& database, const std::string& database_path);

// Hash of `bytes` used by the journal (sectors, records, identity).
uint64_t journal_hash(std::span<const uint8_t> bytes, uint64_t seed = 0);

}  // namespace jet
