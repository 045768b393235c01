#include "jet/transaction.h"

#include <algorithm>
#include <cstring>

#include "jet/error.h"
#include "jet/header.h"
#include "jet/journal.h"

namespace jet {

Transaction::Transaction(Database& db, size_t batch_pages)
    : db_(db),
      // A batch too small to give each part two pages goes whole: parts of
      // one page would only cost a write of the journal each.
      part_pages_(batch_pages / kPartsPerBatch >= 2 ? batch_pages / kPartsPerBatch : std::max<size_t>(1, batch_pages)),
      parts_per_batch_(std::max<size_t>(1, batch_pages / part_pages_)),
      parts_in_flight_(2 * parts_per_batch_) {
  if (!db.file().writable())
    throw Error(err::kReadOnly, "The database " + db.file_name() + " is read-only; nothing was changed.")
        .set_file(db.file_name());
  if (!db.file().lock_exclusive())
    throw Error(err::kLocked, "The file " + db.file_name() + " is in use by another process; nothing was changed.")
        .set_file(db.file_name());
  try {
    if (Env* env = db.env()) {
      std::string journal = journal_path(*env, db.file_name());
      // Checked under the lock: a journal or a pending-write mark that
      // appeared since the open was left by a write that must be undone first.
      if (write_pending(*env, db.file_name()))
        throw Error(err::kLocked, "An interrupted write left the journal " + journal + " or its mark on " +
                                      db.file_name() + "; open the file again to restore it first. Nothing was changed.")
            .set_file(db.file_name());
      // A temporary journal never got its name, so its write never touched
      // the file; only a lock holder may remove it.
      if (env->exists(journal + ".tmp")) env->remove(journal + ".tmp");
    }
    // Pages read before the lock may have changed since.
    db_.cache().clear();
  } catch (...) {
    db_.file().unlock();
    throw;
  }
  journaled_.resize(db_.cache().page_count());
  // Enough idle buffers for the parts in flight and the one being made;
  // they are the cache's, so an original a scan read is held, not copied,
  // and its buffer goes back to the scan once journaled.
  buffers_ = db_.cache().buffers();
  idle_before_ = buffers_->keep();
  buffers_->set_keep(idle_before_ + 2 * (parts_in_flight_ + 1) * part_pages_);
}

Transaction::~Transaction() {
  if (!finished_) roll_back();
  buffers_->set_keep(idle_before_);
  try {
    db_.file().unlock();
    db_.cache().clear();
  } catch (...) {
    // The lock goes with the descriptor; a cache that cannot reread the file
    // size fails on its next use instead.
  }
}

Page Transaction::read(uint32_t number) {
  if (last_bytes_ && number == last_number_) return Page(*last_now_, db_.cache().page_size(), number);
  auto it = pages_.find(number);
  if (it != pages_.end()) return Page(it->second.now, db_.cache().page_size(), number);
  return db_.cache().page(number);
}

std::span<uint8_t> Transaction::change(uint32_t number) {
  uint32_t size = db_.cache().page_size();
  if (last_bytes_ && number == last_number_) return {last_bytes_, size};
  auto it = pages_.find(number);
  if (it != pages_.end()) return remember(number, it->second.now);
  if (db_.env() && pages_.size() >= part_pages_) spill();
  return add_pending(number, db_.cache().page(number));
}

std::span<uint8_t> Transaction::change(uint32_t number, const Page& as_read) {
  uint32_t size = db_.cache().page_size();
  if (last_bytes_ && number == last_number_) return {last_bytes_, size};
  auto it = pages_.find(number);
  if (it != pages_.end()) return remember(number, it->second.now);
  // A page this transaction wrote out already is read from the cache, which
  // holds its newer content.
  bool journaled = number < journaled_.size() && journaled_[number];
  if (journaled || as_read.number() != number || as_read.size() != size || !as_read.data()) return change(number);
  if (db_.env() && pages_.size() >= part_pages_) spill();
  return add_pending(number, as_read);
}

std::span<uint8_t> Transaction::remember(uint32_t number, const std::shared_ptr<uint8_t[]>& now) {
  uint8_t* bytes = now.get();
  last_number_ = number;
  last_bytes_ = bytes;
  last_now_ = &now;
  return {bytes, db_.cache().page_size()};
}

std::span<uint8_t> Transaction::add_pending(uint32_t number, const Page& current) {
  uint32_t size = db_.cache().page_size();
  Pending p;
  p.now = buffers_->take();
  std::memcpy(p.now.get(), current.data(), size);
  p.unjournaled = number >= journaled_.size() || !journaled_[number];
  // Neither the cache nor a scan changes a page's bytes while someone holds
  // them (a newer version or the next run goes to another buffer), so
  // holding the page keeps the original, which is not read again.
  if (p.unjournaled) p.before = current;
  auto it = pages_.emplace(number, std::move(p)).first;
  return remember(number, it->second.now);
}

std::vector<uint8_t> Transaction::stored(uint32_t number, const uint8_t* decoded) const {
  uint32_t size = db_.cache().page_size();
  std::vector<uint8_t> bytes(decoded, decoded + size);
  uint32_t key = db_.header().encoding_key;
  if (key != 0 && number != 0) toggle_page_encoding(bytes, number, key);
  return bytes;
}

std::span<const uint8_t> Transaction::as_stored(uint32_t number, const uint8_t* decoded,
                                                std::vector<uint8_t>& scratch) const {
  uint32_t size = db_.cache().page_size();
  uint32_t key = db_.header().encoding_key;
  if (key == 0 || number == 0) return {decoded, size};
  scratch.assign(decoded, decoded + size);
  toggle_page_encoding(scratch, number, key);
  return scratch;
}

void Transaction::finish_batch(bool rolling_back) {
  if (in_flight_.empty()) return;
  // A part of the open batch is written only once its batch ends.
  if (!in_flight_.front()->written.valid() && !rolling_back) end_open_batch();
  std::unique_ptr<InFlight> oldest = std::move(in_flight_.front());
  in_flight_.pop_front();
  struct Done {
    Transaction& tx;
    InFlight& batch;
    ~Done() {
      // Written or not, the batch's pages are no longer held for the writer
      // (after a failure the transaction rolls back and the cache is
      // cleared). A page a later batch changed again stays held for that one.
      for (const auto& [number, p] : batch.batch.pages) tx.db_.cache().unpin(number, p.now.get());
    }
  } done{*this, *oldest};
  // The encoding ends before the part's memory goes, even when the writer
  // gave up on the part without waiting for it.
  if (oldest->encoded.valid()) oldest->encoded.wait();
  oldest->appended.get();
  // Rolling back, a part of the open batch is only appended, never written.
  if (oldest->written.valid()) oldest->written.get();
}

void Transaction::finish_all_batches() {
  while (!in_flight_.empty()) finish_batch();
}

JournalRecords Transaction::journal_records(const Batch& batch) {
  JournalRecords records = journal_->records();
  size_t full = 0;
  for (const auto& [number, p] : batch.pages) full += p.unjournaled;
  records.reserve(full, batch.pages.size() - full, db_.cache().page_size());
  std::vector<uint8_t> now_scratch, before_scratch;
  for (const auto& [number, p] : batch.pages) {
    std::span<const uint8_t> now = as_stored(number, p.now.get(), now_scratch);
    if (!p.unjournaled)
      records.add_update(number, now);
    else
      records.add(number, as_stored(number, p.before.data(), before_scratch), now);
  }
  return records;
}

void Transaction::append_part(InFlight& part, bool ends_batch) {
  part.encoded.get();
  journal_->append(part.records);
  part.records = JournalRecords();  // its memory goes back at once
  appended_.push_back(&part);
  if (ends_batch) write_appended();
}

void Transaction::write_appended() {
  journal_->sync();  // the originals are durable before any page is written
  PageRuns runs(*this);
  for (InFlight* part : appended_)
    for (const auto& [number, p] : part->batch.pages) runs.add(number, p.now.get());
  runs.flush();
  appended_.clear();
  // The disk takes the pages while the next batch is prepared, so the
  // commit's sync has little left to wait for.
  db_.file().start_writeback();
}

void Transaction::end_open_batch() {
  if (open_batch_.empty()) return;
  close_open_batch(writer_->run([this] { write_appended(); }));
}

void Transaction::close_open_batch(const std::shared_future<void>& written) {
  for (InFlight* part : open_batch_) part->written = written;
  open_batch_.clear();
}

void Transaction::spill() {
  if (pages_.empty()) return;
  Env* env = db_.env();
  PageFile& file = db_.file();
  uint32_t size = db_.cache().page_size();
  // Room for this part behind the ones the writer holds.
  while (in_flight_.size() >= parts_in_flight_) finish_batch();
  last_bytes_ = nullptr;
  // The pages that changed, in page order.
  Batch batch;
  batch.pages.reserve(pages_.size());
  for (auto& [number, p] : pages_) {
    if (p.before.data() && std::memcmp(p.before.data(), p.now.get(), size) == 0) continue;  // unchanged
    if (p.unjournaled && number < journaled_.size()) journaled_[number] = true;
    batch.pages.emplace_back(number, std::move(p));
  }
  pages_.clear();
  if (batch.pages.empty()) return;
  wrote_ = true;

  if (!env) {
    // No journal: the pages go straight to the file, and a failure puts back
    // the originals, read first where they are not held.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> originals;
    for (auto& [number, p] : batch.pages) {
      if (p.before.data()) {
        originals.emplace_back(number, stored(number, p.before.data()));
      } else if (p.unjournaled) {
        originals.emplace_back(number, std::vector<uint8_t>(size));
        file.read(uint64_t{number} * size, originals.back().second);
      }
    }
    try {
      write_pages(batch.pages);
    } catch (...) {
      try {
        for (auto& [number, bytes] : originals) file.write(uint64_t{number} * size, bytes);
      } catch (...) {
      }
      throw;
    }
    for (auto& [number, p] : batch.pages) db_.cache().update(number, p.now);
    return;
  }

  if (!journal_) {
    std::vector<uint8_t> page0(size);
    file.read(0, page0);
    journal_ = std::make_unique<JournalWriter>(*env, db_.file_name(), size, file.size(), page0);
  }
  // From here on the cache serves the batch's new contents, whether or not
  // the background writer has put them in the file yet.
  for (auto& [number, p] : batch.pages) db_.cache().pin(number, p.now);
  auto next = std::make_unique<InFlight>();
  next->batch = std::move(batch);
  InFlight* job = next.get();
  // One thread encodes the part's records (originals and squeezed new
  // pages) while the other appends the last part's, or syncs and writes the
  // last batch; this thread meanwhile prepares the next part. A part is
  // written only when every one before it was; after a failure, the later
  // ones write nothing.
  bool ends_batch = open_batch_.size() + 1 >= parts_per_batch_;
  try {
    if (!writer_) {
      encoder_ = std::make_unique<OrderedWorker>();
      writer_ = std::make_unique<OrderedWorker>();
    }
    job->encoded = encoder_->run([this, job] {
      job->records = journal_records(job->batch);
      // The originals are in the records now; their memory goes back.
      for (auto& [number, p] : job->batch.pages) p.before = Page();
    });
    job->appended = writer_->run([this, job, ends_batch] { append_part(*job, ends_batch); });
  } catch (...) {
    if (job->encoded.valid()) job->encoded.wait();
    for (const auto& [number, p] : next->batch.pages) db_.cache().unpin(number, p.now.get());
    throw;
  }
  in_flight_.push_back(std::move(next));
  open_batch_.push_back(job);
  if (ends_batch) close_open_batch(job->appended);
}

Transaction::PageRuns::PageRuns(Transaction& tx)
    : file_(tx.db_.file()),
      size_(tx.db_.cache().page_size()),
      key_(tx.db_.header().encoding_key),
      encoded_(key_ != 0 ? kRunPages * size_ : 0) {
  run_.reserve(kRunPages);
}

void Transaction::PageRuns::add(uint32_t number, const uint8_t* decoded) {
  if (!run_.empty() && (run_.size() == kRunPages || number != first_ + run_.size())) flush();
  if (run_.empty()) first_ = number;
  const uint8_t* bytes = decoded;
  if (key_ != 0 && number != 0) {
    uint8_t* copy = encoded_.data() + run_.size() * size_;
    std::memcpy(copy, bytes, size_);
    toggle_page_encoding({copy, size_}, number, key_);
    bytes = copy;
  }
  run_.push_back(bytes);
}

void Transaction::PageRuns::flush() {
  if (!run_.empty()) file_.write_gathered(uint64_t{first_} * size_, run_, size_);
  run_.clear();
}

void Transaction::write_pages(const std::vector<std::pair<uint32_t, Pending>>& pages) {
  PageRuns runs(*this);
  for (const auto& [number, p] : pages) runs.add(number, p.now.get());
  runs.flush();
}

void Transaction::roll_back() noexcept {
  pages_.clear();
  last_bytes_ = nullptr;
  while (!in_flight_.empty()) {
    try {
      finish_batch(true);
    } catch (...) {
      // A failed batch is undone with the rest, from the journal.
    }
  }
  // Every job has ended: the open batch's parts are gone, and no job is left
  // to write them.
  open_batch_.clear();
  appended_.clear();
  try {
    if (journal_ && journal_->published()) {
      roll_back_journal(*db_.env(), db_.file(), db_.file_name());
    } else if (journal_) {
      journal_->discard();
    }
  } catch (...) {
    // The journal stays: the next open restores the file from it.
  }
  journal_.reset();
}

void Transaction::commit() {
  finished_ = true;
  try {
    spill();
    finish_all_batches();
    if (!wrote_) {
      if (journal_) journal_->discard();
      return;
    }
    db_.file().sync();
    if (before_commit_point_) before_commit_point_();
  } catch (...) {
    roll_back();
    throw;
  }
  // The file is complete and durable; only the journal's removal is left,
  // and its errors say whether the change stays.
  if (journal_) journal_->remove();
}

}  // namespace jet
