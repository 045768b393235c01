#include "jet/journal.h"

#include <random>

#include "jet/error.h"
#include "jet/journal_format.h"
#include "jet/journal_mark.h"

namespace jet {

using namespace journal_format;

namespace {

uint64_t random_salt() {
  std::random_device device;
  return uint64_t{device()} << 32 ^ device();
}

// An error of a file operation, naming `now` where it named `was`: the
// journal keeps the handle it was created by under its temporary name.
Error renamed(const Error& e, const std::string& was, const std::string& now) {
  std::string text = e.description();
  for (size_t at = text.find(was); at != std::string::npos; at = text.find(was, at + now.size()))
    text.replace(at, was.size(), now);
  Error out(e.number(), text);
  out.set_file(e.file()).set_other(now);
  return out;
}

}  // namespace

std::string journal_path(const std::string& real_path) { return real_path + "-journal"; }

std::string journal_path(Env& env, const std::string& database_path) {
  return journal_path(env.real_path(database_path));
}

bool write_pending(Env& env, const std::string& database_path) {
  std::string real = env.real_path(database_path);
  return env.exists(journal_path(real)) || read_mark(env, real).mark.has_value();
}

JournalWriter::JournalWriter(Env& env, std::string database_path, uint32_t page_size, uint64_t file_size,
                             std::span<const uint8_t> page0)
    : env_(env),
      database_path_(env.real_path(database_path)),
      path_(journal_path(database_path_)),
      salt_(random_salt()) {
  batch_ = encode_header({page_size, file_size, journal_hash(page0), salt_});
  batch_start_ = batch_.size();
}

JournalWriter::~JournalWriter() = default;

void JournalRecords::reserve(size_t full, size_t updates, uint32_t page_size) {
  // Most new pages are wiped and squeeze to little; a page of data does not.
  size_t record = kHeadSize + 8 + page_size / 4;
  bytes_.reserve(bytes_.size() + full * (record + page_size) + updates * record);
  checksums_.reserve(checksums_.size() + full + updates);
}

void JournalRecords::add(uint32_t number, std::span<const uint8_t> original, std::span<const uint8_t> updated) {
  checksums_.push_back(encode_full(bytes_, salt_, number, original, updated));
}

void JournalRecords::add_update(uint32_t number, std::span<const uint8_t> updated) {
  checksums_.push_back(encode_update(bytes_, salt_, number, updated));
}

void JournalWriter::count(uint64_t checksum) {
  batch_fold_ = fold(batch_fold_, checksum, salt_);
  ++batch_count_;
}

void JournalWriter::add(uint32_t number, std::span<const uint8_t> original, std::span<const uint8_t> updated) {
  count(encode_full(batch_, salt_, number, original, updated));
  if (batch_.size() >= kWriteChunk) write_out();
}

void JournalWriter::add_update(uint32_t number, std::span<const uint8_t> updated) {
  count(encode_update(batch_, salt_, number, updated));
  if (batch_.size() >= kWriteChunk) write_out();
}

void JournalWriter::append(const JournalRecords& records) {
  for (uint64_t checksum : records.checksums_) count(checksum);
  // A few records wait with the bytes not yet written (the header, the
  // batch's trailer) and go out with them, in one write; a chunk's worth
  // or more is written from the records themselves, after those bytes.
  if (batch_.size() + records.bytes_.size() < kWriteChunk) {
    batch_.insert(batch_.end(), records.bytes_.begin(), records.bytes_.end());
    return;
  }
  write_out();
  journal_io([&] { file_->write(written_, records.bytes_); });
  written_ += records.bytes_.size();
}

template <typename F>
void JournalWriter::journal_io(F&& io) {
  try {
    io();
  } catch (const Error& e) {
    if (!published_) throw;
    throw renamed(e, path_ + ".tmp", path_);
  }
}

void JournalWriter::write_out() {
  if (!file_) {
    // The temporary name is created exclusively: anything already there (a
    // symlink included) is an error, never followed or truncated. The error
    // names the database and the journal that could not be made beside it.
    try {
      file_ = env_.create(path_ + ".tmp");
    } catch (Error& e) {
      e.set_file(database_path_).set_other(path_ + ".tmp");
      throw;
    }
  }
  if (batch_.empty()) return;
  journal_io([&] { file_->write(written_, batch_); });
  written_ += batch_.size();
  batch_.clear();
}

void JournalWriter::sync() {
  // The trailer goes out with the batch and is made durable by the same sync.
  encode_trailer(batch_, salt_, batch_number_, batch_count_, batch_start_, batch_fold_);
  write_out();
  journal_io([&] { file_->sync(); });
  ++batch_number_;
  batch_count_ = 0;
  batch_fold_ = 0;
  batch_start_ = written_;
  // The synced records are read back only after a crash. Giving their cache
  // back lets the next batch reuse that memory instead of taking fresh pages,
  // which makes appending a long journal several times faster.
  file_->release_cached();
  if (!published_) {
    env_.rename(path_ + ".tmp", path_);
    published_ = true;
    env_.sync_directory_of(path_);
    mark(false);
  }
}

void JournalWriter::mark(bool done) {
  // The mark, like the file's bytes, is durable only once the file is synced;
  // the first page is written only after that.
  PendingMark m{done ? PendingMark::State::kWritten : PendingMark::State::kWriting, salt_, path_};
  if (!write_mark(env_, database_path_, m)) return;  // no attributes here: the journal's name alone protects
  marked_ = true;
  if (!database_) database_ = env_.open(database_path_, OpenMode::kReadOnly);
  database_->sync();
}

void JournalWriter::remove() {
  file_.reset();
  if (marked_) {
    try {
      mark(true);
    } catch (const Error& e) {
      // A mark set but not synced might or might not survive: put back the
      // one that was synced, so the next open does what this error says.
      bool restored = false;
      try {
        restored = write_mark(env_, database_path_, {PendingMark::State::kWriting, salt_, path_});
      } catch (const Error&) {
      }
      throw Error(e.number(), "The table was emptied, but the file could not be marked as complete, so the next "
                              "open of the file " + std::string(restored ? "will undo" : "may undo") +
                                  " the change from its journal " + path_ + ": " + e.description());
    }
  }
  // Once the file is marked complete, a journal that stays is removed by the
  // next open; without a mark, it undoes the change.
  const std::string next_open = marked_ ? "the change stays, and the next open of the file removes the journal"
                                        : "the next open of the file will undo the change";
  try {
    env_.remove(path_);
  } catch (const Error& e) {
    throw Error(e.number(), "The table was emptied, but its journal " + path_ + " could not be removed, so " +
                                next_open + ": " + e.description());
  }
  try {
    env_.sync_directory_of(path_);
  } catch (const Error& e) {
    throw Error(e.number(), "The table was emptied and its journal removed, but the folder could not be synced: if "
                            "the system stops before it writes the folder, the journal may come back, and then " +
                                next_open + ". " + e.description());
  }
  if (!marked_) return;
  try {
    clear_mark(env_, database_path_);  // a mark left behind says "complete": the next open clears it
  } catch (const Error&) {
  }
  database_.reset();
}

void JournalWriter::discard() noexcept {
  // Only a temporary journal this writer created is its to remove.
  bool created = file_ != nullptr;
  file_.reset();
  if (published_ || !created) return;
  try {
    if (env_.exists(path_ + ".tmp")) env_.remove(path_ + ".tmp");
  } catch (...) {
  }
}

}  // namespace jet
