#include "tsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "hex.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/word_bytes.h"
#include "parallel_rows.h"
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

  // Adds one to `rows` as each row starts.
  void write(jet::RowCursor& cursor, RowSink& sink, std::optional<uint64_t> limit, uint64_t& rows) {
    for (uint64_t n = 0; (!limit || n < *limit) && cursor.next(); ++n, ++rows) {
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

// The rows of a piece of a table, for the threads that write a whole table.
class TsvPieces : public PieceWriter {
 public:
  TsvPieces(const jet::TableDef& def, bool jet4) : writer_(def, jet4) {}
  void write(jet::RowCursor& cursor, std::string& text, uint64_t& rows) override {
    RowSink sink(text);  // a failure leaves what came before it in `text`
    writer_.write(cursor, sink, std::nullopt, rows);
    sink.flush();
  }

 private:
  RowWriter writer_;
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
  const PieceOptions pieces{options.threads, options.chunk_pages, options.threaded_from_pages};
  const bool jet4 = db.cache().format().jet4();
  if (!options.limit && takes_threads(db, cursor.data_pages().size(), pieces)) {
    sink.flush();
    write_in_pieces(
        db, def, cursor, pieces, [&] { return std::make_unique<TsvPieces>(def, jet4); },
        [&](std::string_view text, uint64_t) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
    return;
  }
  uint64_t rows = 0;
  RowWriter(def, jet4).write(cursor, sink, options.limit, rows);
}

}  // namespace jettool
