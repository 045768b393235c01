#include "parallel_rows.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "jet/error.h"

namespace jettool {
namespace {

// The fewest pages a thread's cache keeps, however many threads share the
// budget: enough for the long-value pages of a few rows at once.
constexpr size_t kLeastShare = 64;

// Pieces of consecutive data pages, each written by one of several threads
// and the texts put out in storage order. At most two pieces a thread wait
// to be put out, so the memory held does not grow with the table. A piece
// that fails keeps the text written before the failure and its error, which
// is raised once the text before it is out. A thread that cannot start its
// work (no memory, the file not opened again) leaves its pieces to the
// others, and with none left the caller's thread writes the rest itself.
class ParallelRows {
 public:
  ParallelRows(jet::Database& db, const jet::TableDef& def, jet::RowCursor& cursor, const PieceOptions& options,
               const std::function<std::unique_ptr<PieceWriter>()>& make)
      : path_(db.file_name()),
        identity_(db.file().identity()),
        def_(def),
        cursor_(cursor),
        make_(make),
        caller_cache_(db.cache()),
        caller_budget_(db.cache().budget()),
        share_(std::max(jet::PageCache::kDefaultBudgetPages / (size_t{std::max(options.threads, 1u)} + 1),
                        kLeastShare)),
        chunk_pages_(std::max<size_t>(options.chunk_pages, 1)),
        pieces_((cursor.data_pages().size() + chunk_pages_ - 1) / chunk_pages_),
        window_(2 * size_t{std::max(options.threads, 1u)}),
        done_(window_) {
    // The caller's cache takes one share too while the threads hold theirs.
    caller_cache_.set_budget(std::min(caller_budget_, share_));
    threads_.reserve(options.threads);
    for (unsigned t = 0; t < options.threads; ++t) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++live_;
      }
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        --live_;
        break;  // those that started take the pieces, or else the caller's thread
      }
    }
  }
  ParallelRows(const ParallelRows&) = delete;
  ParallelRows& operator=(const ParallelRows&) = delete;
  ~ParallelRows() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    caller_cache_.set_budget(caller_budget_);
  }

  // Puts out the pieces in order; rethrows the first error in that order.
  void write(const std::function<void(std::string_view, uint64_t)>& put) {
    for (size_t piece = 0; piece < pieces_; ++piece) {
      Piece p;
      bool mine = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A piece taken is always finished, so only one no thread took can
        // be left waiting once no thread is left.
        changed_.wait(lock, [&] { return done_[piece % window_].ready || (live_ == 0 && next_ == piece); });
        if (done_[piece % window_].ready) {
          p = std::move(done_[piece % window_]);
          done_[piece % window_] = Piece();
        } else {
          mine = true;
          ++next_;
        }
        ++written_;
      }
      changed_.notify_all();
      if (mine) {
        if (!own_writer_) own_writer_ = make_();
        std::string text;
        uint64_t rows = 0;
        try {
          cursor_.scan_range(piece * chunk_pages_, (piece + 1) * chunk_pages_);
          own_writer_->write(cursor_, text, rows);
        } catch (...) {
          put(text, rows);
          throw;
        }
        put(text, rows);
        continue;
      }
      put(p.text, p.rows);
      if (p.error) std::rethrow_exception(p.error);
    }
  }

 private:
  struct Piece {
    bool ready = false;
    std::string text;
    uint64_t rows = 0;
    std::exception_ptr error;
  };

  // Takes pieces until none is left; no exception leaves it.
  void work() {
    try {
      std::unique_ptr<jet::Database> db = jet::Database::open(path_);
      db->cache().set_budget(share_);
      jet::ReadScope scope(*db);
      // The path may name another file by now (one renamed over it): only
      // the file the caller reads, under the caller's shared lock, gives the
      // state the caller sees.
      if (!identity_ || db->file().identity() != identity_)
        throw jet::Error(jet::err::kIo, path_ + " names another file now.");
      jet::RowCursor cursor(db->cache(), def_, cursor_.data_pages());
      std::unique_ptr<PieceWriter> writer = make_();
      for (;;) {
        size_t piece;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [&] { return stop_ || next_ >= pieces_ || next_ < written_ + window_; });
          if (stop_ || next_ >= pieces_) break;
          piece = next_++;
        }
        Piece p;
        try {
          cursor.scan_range(piece * chunk_pages_, (piece + 1) * chunk_pages_);
          writer->write(cursor, p.text, p.rows);
        } catch (...) {
          p.error = std::current_exception();
        }
        p.ready = true;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          done_[piece % window_] = std::move(p);
        }
        changed_.notify_all();
      }
    } catch (...) {
      // The file did not open again (or the path now names another), or
      // memory ran out outside a piece: the pieces this thread would have
      // taken go to the others.
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --live_;
    }
    changed_.notify_all();
  }

  const std::string path_;
  const std::optional<std::pair<uint64_t, uint64_t>> identity_;
  const jet::TableDef& def_;
  jet::RowCursor& cursor_;
  const std::function<std::unique_ptr<PieceWriter>()>& make_;
  jet::PageCache& caller_cache_;
  const size_t caller_budget_;
  const size_t share_;  // pages each cache may keep while the threads run
  const size_t chunk_pages_;
  const size_t pieces_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> done_;  // piece n waits in done_[n % window_]
  size_t next_ = 0;          // the next piece to take
  size_t written_ = 0;       // pieces put out
  unsigned live_ = 0;        // threads still taking pieces
  bool stop_ = false;
  std::unique_ptr<PieceWriter> own_writer_;
  std::vector<std::thread> threads_;
};

}  // namespace

bool takes_threads(const jet::Database& db, size_t data_pages, const PieceOptions& options) {
  return options.threads > 1 && data_pages > options.chunk_pages && data_pages >= options.threaded_from_pages &&
         !db.file_name().empty();
}

void write_in_pieces(jet::Database& db, const jet::TableDef& def, jet::RowCursor& cursor, const PieceOptions& options,
                     const std::function<std::unique_ptr<PieceWriter>()>& make,
                     const std::function<void(std::string_view, uint64_t)>& put) {
  ParallelRows(db, def, cursor, options, make).write(put);
}

}  // namespace jettool
