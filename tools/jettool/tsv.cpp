#include "tsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "hex.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/word_bytes.h"
#include "value_text.h"

namespace jettool {

namespace {

// True when some byte of the eight may need escaping: a control character
// or a backslash (most control characters then turn out to pass as they are).
inline bool may_need_escape(const char* p) {
  const uint64_t x = jet::word::load(p);
  return (jet::word::bytes_below(x, 0x20) | jet::word::bytes_equal(x, '\\')) != 0;
}

const char* escape_of(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return nullptr;
  }
}

inline char* put_escaped_byte(char* p, char c) {
  if (const char* escaped = escape_of(c)) {
    p[0] = escaped[0];
    p[1] = escaped[1];
    return p + 2;
  }
  *p = c;
  return p + 1;
}

// A text field at `p`, which has room for twice its bytes (each one escaped).
// Eight bytes are stored before they are tested, as eight more are left to
// store and room for them.
char* put_tsv_text(char* p, std::string_view text) {
  const char* s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (n - i >= 8) {
    std::memcpy(p, s + i, 8);
    if (!may_need_escape(s + i)) {
      p += 8;
      i += 8;
      continue;
    }
    for (const size_t end = i + 8; i < end; ++i) p = put_escaped_byte(p, s[i]);
  }
  for (; i < n; ++i) p = put_escaped_byte(p, s[i]);
  return p;
}

}  // namespace

// Only the backslash and three control characters are escaped.
void append_tsv_field(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out.resize(start + 2 * text.size());
  out.resize(static_cast<size_t>(put_tsv_text(out.data() + start, text) - out.data()));
}

void append_tsv_value(std::string& out, const jet::Value& v) {
  if (v.is_null()) {
    out.append("\\N");
    return;
  }
  if (v.kind != jet::ValueKind::kText) {
    append_value_text(out, v);  // never holds a tab, line break or backslash
    return;
  }
  append_tsv_field(out, v.bytes);
}

namespace {

// Rows go into a buffer of plain bytes: each value asks for the most room it
// can take and is written with plain stores; a full buffer goes to the stream
// (or to the end of a string).
class RowSink {
 public:
  explicit RowSink(std::ostream& out) : out_(&out), buffer_(new char[kSize]), end_(buffer_.get() + kSize) {
    p_ = buffer_.get();
  }
  explicit RowSink(std::string& text) : text_(&text), buffer_(new char[kSize]), end_(buffer_.get() + kSize) {
    p_ = buffer_.get();
  }
  RowSink(const RowSink&) = delete;
  RowSink& operator=(const RowSink&) = delete;
  // What was written goes out also when a failure ends the rows early; into a
  // string, call flush() first to learn whether the memory for it was there.
  ~RowSink() {
    try {
      flush();
    } catch (...) {  // out of memory while a failure already ends the piece
    }
  }

  char* room(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) make_room(n);
    return p_;
  }
  void done(char* p) { p_ = p; }
  void put(char c) {
    char* p = room(1);
    *p = c;
    p_ = p + 1;
  }
  void put(std::string_view text) {
    char* p = room(text.size());
    std::memcpy(p, text.data(), text.size());
    p_ = p + text.size();
  }
  void maybe_flush() {
    if (p_ - buffer_.get() >= static_cast<std::ptrdiff_t>(kThreshold)) flush();
  }
  void flush() {
    if (out_) out_->write(buffer_.get(), p_ - buffer_.get());
    else text_->append(buffer_.get(), static_cast<size_t>(p_ - buffer_.get()));
    p_ = buffer_.get();
  }

 private:
  static constexpr size_t kSize = 1 << 18;
  static constexpr size_t kThreshold = 1 << 17;

  void make_room(size_t n) {
    flush();
    if (static_cast<size_t>(end_ - p_) >= n) return;
    buffer_.reset(new char[n]);  // one value larger than the buffer
    p_ = buffer_.get();
    end_ = p_ + n;
  }

  std::ostream* out_ = nullptr;
  std::string* text_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  char* end_;
  char* p_;
};

void put_tsv_value(RowSink& sink, const jet::Value& v, std::string& scratch) {
  switch (v.kind) {
    case jet::ValueKind::kNull: sink.put("\\N"); return;
    case jet::ValueKind::kText: {
      char* p = sink.room(2 * v.bytes.size());
      sink.done(put_tsv_text(p, v.bytes));
      return;
    }
    case jet::ValueKind::kInteger: {
      constexpr size_t kRoom = 24;
      char* p = sink.room(kRoom);
      sink.done(std::to_chars(p, p + kRoom, v.integer).ptr);
      return;
    }
    case jet::ValueKind::kBinary:
      sink.done(write_hex(sink.room(2 * v.bytes.size()), v.bytes));
      return;
    case jet::ValueKind::kDouble:
      if (std::isfinite(v.real)) {
        sink.done(jet::write_double(sink.room(jet::kDoubleTextRoom), v.real));
        return;
      }
      break;
    default: break;
  }
  scratch.clear();
  append_value_text(scratch, v);  // never holds a tab, line break or backslash
  sink.put(scratch);
}

}  // namespace

namespace {

// Writes the rows `cursor` gives, at most `limit` of them.
class RowWriter {
 public:
  RowWriter(const jet::TableDef& def, bool jet4) : columns_(def.columns.size()), direct_text_(columns_, 0) {
    // Jet 4 text is decoded straight into the output with its escapes, not
    // into a string first and then copied with them.
    if (jet4)
      for (size_t i = 0; i < columns_; ++i) direct_text_[i] = def.columns[i].type() == jet::ColumnType::kText && !def.columns[i].calculated();
  }

  void write(jet::RowCursor& cursor, RowSink& sink, std::optional<uint64_t> limit) {
    for (uint64_t n = 0; (!limit || n < *limit) && cursor.next(); ++n) {
      for (size_t i = 0; i < columns_; ++i) {
        if (i != 0) sink.put('\t');
        if (direct_text_[i]) {
          std::span<const uint8_t> stored;
          if (!cursor.stored_bytes(i, stored)) {
            sink.put("\\N");
            continue;
          }
          char* p = sink.room(jet::jet4_text_room(stored.size()));
          sink.done(jet::write_jet4_text(stored, p, jet::TextEscape::kBackslash));
          continue;
        }
        put_tsv_value(sink, cursor.value(i), scratch_);
      }
      sink.put('\n');
      sink.maybe_flush();
    }
  }

 private:
  size_t columns_;
  std::vector<char> direct_text_;
  std::string scratch_;
};

// A whole table's rows in pieces of consecutive data pages, each piece
// written by one of several threads (each with its own open of the file, so
// its own page cache) and the texts put out in storage order: the output is
// what one cursor writes, only sooner. At most two pieces a thread wait to be
// put out, so the memory held does not grow with the table. A piece that
// fails keeps the text written before the failure and its error, which is
// raised once the text before it is out, as the single cursor would. A thread
// that cannot start its work (no memory, the file not opened again) leaves
// its pieces to the others, and with none left the caller's thread writes
// the rest itself.
class ParallelRows {
 public:
  // `cursor`: the caller's cursor over the table, whose data pages every
  // thread shares and which writes the pieces no thread is left to take.
  ParallelRows(jet::Database& db, const jet::TableDef& def, jet::RowCursor& cursor, const RowsOptions& options)
      : path_(db.file_name()),
        identity_(db.file().identity()),
        def_(def),
        cursor_(cursor),
        jet4_(db.cache().format().jet4()),
        chunk_pages_(std::max<size_t>(options.chunk_pages, 1)),
        pieces_((cursor.data_pages().size() + chunk_pages_ - 1) / chunk_pages_),
        window_(2 * size_t{std::max(options.threads, 1u)}),
        done_(window_) {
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
  }

  // Writes the pieces in order; rethrows the first error in that order.
  void write(std::ostream& out) {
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
        if (!own_writer_) own_writer_.emplace(def_, jet4_);
        cursor_.scan_range(piece * chunk_pages_, (piece + 1) * chunk_pages_);
        RowSink sink(out);
        own_writer_->write(cursor_, sink, std::nullopt);
        continue;
      }
      out.write(p.text.data(), static_cast<std::streamsize>(p.text.size()));
      if (p.error) std::rethrow_exception(p.error);
    }
  }

 private:
  struct Piece {
    bool ready = false;
    std::string text;
    std::exception_ptr error;
  };

  // Takes pieces until none is left; no exception leaves it.
  void work() {
    try {
      std::unique_ptr<jet::Database> db = jet::Database::open(path_);
      jet::ReadScope scope(*db);
      // The path may name another file by now (one renamed over it): only
      // the file the caller reads, under the caller's shared lock, gives the
      // state the caller sees.
      if (!identity_ || db->file().identity() != identity_)
        throw jet::Error(jet::err::kIo, path_ + " names another file now.");
      jet::RowCursor cursor(db->cache(), def_, cursor_.data_pages());
      RowWriter writer(def_, jet4_);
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
          RowSink sink(p.text);
          writer.write(cursor, sink, std::nullopt);
          sink.flush();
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
  const bool jet4_;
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
  std::optional<RowWriter> own_writer_;
  std::vector<std::thread> threads_;
};

}  // namespace

unsigned default_row_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 2 ? std::min(cores, 4u) : 1;
}

void write_rows_tsv(jet::Database& db, const jet::TableDef& def, const RowsOptions& options, std::ostream& out) {
  RowSink sink(out);
  if (options.header) {
    std::string header;
    for (size_t i = 0; i < def.columns.size(); ++i) {
      if (i != 0) header.push_back('\t');
      append_tsv_field(header, def.columns[i].name);
    }
    header.push_back('\n');
    sink.put(header);
  }
  jet::RowCursor cursor = db.rows(def);  // a damaged usage map fails after the header is out
  const size_t pages = cursor.data_pages().size();
  if (options.threads > 1 && !options.limit && pages > options.chunk_pages && pages >= options.threaded_from_pages &&
      !db.file_name().empty()) {
    sink.flush();
    ParallelRows(db, def, cursor, options).write(out);
    return;
  }
  RowWriter(def, db.cache().format().jet4()).write(cursor, sink, options.limit);
}

}  // namespace jettool
