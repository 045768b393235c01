// One all-or-nothing write to a database. It holds the file's exclusive lock
// from start to end and keeps changed pages in memory only up to a batch:
// the originals of a batch's pages are appended to the journal and synced,
// then its new pages are written to the file, as a rollback journal allows.
// A batch goes to the background in parts, each handed over as soon as it is
// full, so that the journal takes a part's originals while the next part is
// prepared, and one sync covers the whole batch. Two threads, started with
// the first part and kept to the end, do that: one encodes each part's
// journal records, the other appends them, and at a batch's last part syncs
// the journal and writes the batch's pages, one after another, so the file
// sees the same writes and syncs in the same order as from one thread.
// Commit spills the last part, closes its batch, syncs the file and removes
// the journal. A failure at any point leaves the file as it was, at once or,
// after a crash, at the next open.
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
  // Changed pages covered by one sync of the journal: 8 MB of 4 KB pages.
  // A sync costs the disk about as much as a few MB more to write, so a
  // large write syncs its journal tens of times, not hundreds.
  static constexpr size_t kBatchPages = 2048;
  // A batch is handed to the background writer in this many parts.
  static constexpr size_t kPartsPerBatch = 4;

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
  // A part of a batch handed to the background writer: its changed pages in page order.
  struct Batch {
    std::vector<std::pair<uint32_t, Pending>> pages;
  };
  struct InFlight;

  // `current`, held as the original while it is not journaled.
  std::span<uint8_t> add_pending(uint32_t number, const Page& current);
  std::span<uint8_t> remember(uint32_t number, const std::shared_ptr<uint8_t[]>& now);
  void spill();
  // The part's journal records: originals and the new pages, squeezed.
  JournalRecords journal_records(const Batch& batch);
  // On the writer: appends the part's records to the journal; when it ends
  // its batch, writes the batch out.
  void append_part(InFlight& part, bool ends_batch);
  // On the writer: syncs the journal, then writes the pages of every part
  // appended since the last sync.
  void write_appended();
  // Has the writer end the open batch: the parts handed since the last one
  // that ended a batch are then written once the journal is synced.
  void end_open_batch();
  // The open batch's parts are in the file once `written` is ready.
  void close_open_batch(const std::shared_future<void>& written);
  // Waits for the oldest part handed to the background writer to be in the
  // file (ending its batch first, if it is open); rethrows its failure.
  // Rolling back, an open batch is not ended: its part is only waited for.
  void finish_batch(bool rolling_back = false);
  void finish_all_batches();
  void write_pages(const std::vector<std::pair<uint32_t, Pending>>& pages);
  // Pages written in the order added, each run of consecutive ones (of a
  // bounded length) with one write from the pages' own buffers; where the
  // file stores its pages encoded, from encoded copies.
  class PageRuns {
   public:
    explicit PageRuns(Transaction& tx);
    void add(uint32_t number, const uint8_t* decoded);
    void flush();

   private:
    static constexpr size_t kRunPages = 256;
    PageFile& file_;
    uint32_t size_, key_;
    std::vector<const uint8_t*> run_;
    std::vector<uint8_t> encoded_;
    uint32_t first_ = 0;
  };
  void roll_back() noexcept;
  std::vector<uint8_t> stored(uint32_t number, const uint8_t* decoded) const;
  // The page as the file stores it: `decoded` itself, or its encoded copy in `scratch`.
  std::span<const uint8_t> as_stored(uint32_t number, const uint8_t* decoded, std::vector<uint8_t>& scratch) const;

  Database& db_;
  size_t part_pages_;      // pages of a part
  size_t parts_per_batch_;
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
  // Parts handed to the background threads, oldest first; they are written
  // in order. Up to two batches of parts are encoded, appended or wait for
  // their batch's sync while the next part is prepared, so a batch can be
  // made while the last one is synced and written.
  size_t parts_in_flight_;
  struct InFlight {
    Batch batch;
    JournalRecords records;
    // Encoded; appended to the journal; its pages in the file (the future
    // of the job that ended its batch: not valid while the batch is open).
    std::shared_future<void> encoded, appended, written;
  };
  std::deque<std::unique_ptr<InFlight>> in_flight_;
  std::vector<InFlight*> open_batch_;  // the parts handed since a batch last ended
  std::vector<InFlight*> appended_;    // the writer's: the parts appended since its last sync
  // Declared after what their jobs use, so that they end first.
  std::unique_ptr<OrderedWorker> encoder_, writer_;

  std::function<void()> before_commit_point_;
  bool wrote_ = false;  // some page went to the file
  bool finished_ = false;
};

}  // namespace jet
