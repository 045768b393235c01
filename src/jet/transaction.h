// One all-or-nothing write to a database. It holds the file's exclusive lock
// from start to end and keeps changed pages in memory only up to a batch:
// when the batch is full, the originals of its pages are appended to the
// journal and synced, then its new pages are written to the file, as a
// rollback journal allows. Two threads, started with the first batch and
// kept to the end, do that while the next batch is being prepared: one
// encodes each batch's journal records, the other appends and syncs them
// and writes the batch's pages, one batch after another, so the file sees
// the same writes and syncs in the same order as from one thread.
// Commit spills the last batch, syncs the file and removes the journal. A
// failure at any point leaves the file as it was, at once or, after a crash,
// at the next open.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/journal.h"
#include "jet/node_recycler.h"
#include "jet/ordered_worker.h"
#include "jet/page_pool.h"

namespace jet {

class Transaction {
 public:
  // Changed pages held before they spill: 4 MB of 4 KB pages, so that a
  // large write syncs its journal a hundred times, not hundreds.
  static constexpr size_t kBatchPages = 1024;

  // Takes the exclusive lock: 3045 when another process has the file locked
  // (or left a journal that must be played back first), 3027 when the
  // database was opened read-only.
  explicit Transaction(Database& db, size_t batch_pages = kBatchPages);
  // Rolls back what was not committed; never throws.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // The page as this transaction sees it (its own changes included).
  Page read(uint32_t number);
  // A writable copy of the decoded page, made on first use. The span stays
  // valid until the next call of change().
  std::span<uint8_t> change(uint32_t number);
  // The same, given the page as the caller read it during this transaction
  // (from the cache or a table scan, whose bytes never change while held):
  // when the transaction has not changed the page yet, that is its current
  // content, and the page is neither read nor copied again.
  std::span<uint8_t> change(uint32_t number, const Page& as_read);
  const Format& format() const { return db_.cache().format(); }
  Database& database() { return db_; }

  // Makes every change durable; on failure restores the original pages and
  // rethrows. The transaction is finished either way.
  void commit();
  // Has commit() run `step` once the file holds every change and is synced,
  // just before the commit point (the journal's removal), so that what it
  // makes durable is there whenever the change is; a failure in it rolls the
  // write back. It is not run when the write changed nothing.
  void before_commit_point(std::function<void()> step) { before_commit_point_ = std::move(step); }

 private:
  struct Pending {
    std::shared_ptr<uint8_t[]> now;  // decoded new contents
    // The decoded original as the cache or a scan read it; empty when the
    // page is journaled already.
    Page before;
    bool unjournaled = false;  // its original is not in the journal yet
  };
  // A batch handed to the background writer: its changed pages in page order.
  struct Batch {
    std::vector<std::pair<uint32_t, Pending>> pages;
  };

  // `current`, held as the original while it is not journaled.
  std::span<uint8_t> add_pending(uint32_t number, const Page& current);
  std::span<uint8_t> remember(uint32_t number, const std::shared_ptr<uint8_t[]>& now);
  void spill();
  // The batch's journal records: originals and hashes of the new pages.
  JournalRecords journal_records(const Batch& batch);
  // Appends the records to the journal, syncs it, then writes the batch's pages.
  void write_batch(const Batch& batch, JournalRecords records);
  // Waits for the oldest batch handed to the background writer; rethrows
  // its failure.
  void finish_batch();
  void finish_all_batches();
  void write_pages(const std::vector<std::pair<uint32_t, Pending>>& pages);
  void roll_back() noexcept;
  std::vector<uint8_t> stored(uint32_t number, const uint8_t* decoded) const;
  // The page as the file stores it: `decoded` itself, or its encoded copy in `scratch`.
  std::span<const uint8_t> as_stored(uint32_t number, const uint8_t* decoded, std::vector<uint8_t>& scratch) const;

  Database& db_;
  size_t batch_pages_;
  std::shared_ptr<PagePool> buffers_;  // the cache's, for the pages' new contents
  size_t idle_before_ = 0;             // its idle buffers kept before this write
  // The pages changed since the last spill; their nodes are reused by the next batch.
  std::map<uint32_t, Pending, std::less<uint32_t>, NodeRecycler<std::pair<const uint32_t, Pending>>> pages_;
  // The page change() returned last, looked up again at once by most callers.
  uint32_t last_number_ = 0;
  uint8_t* last_bytes_ = nullptr;
  const std::shared_ptr<uint8_t[]>* last_now_ = nullptr;  // its entry in pages_, valid with last_bytes_
  std::vector<bool> journaled_;  // pages whose original is in the journal
  std::unique_ptr<JournalWriter> journal_;
  // Batches handed to the background threads, oldest first; they are
  // written in order. At most kBatchesInFlight are encoded, wait or are
  // written while the next one is prepared.
  static constexpr size_t kBatchesInFlight = 2;
  struct InFlight {
    Batch batch;
    JournalRecords records;
    std::shared_future<void> encoded, done;
  };
  std::deque<std::unique_ptr<InFlight>> in_flight_;
  // Declared after what their jobs use, so that they end first.
  std::unique_ptr<OrderedWorker> encoder_, writer_;

  std::function<void()> before_commit_point_;
  bool wrote_ = false;  // some page went to the file
  bool finished_ = false;
};

}  // namespace jet
