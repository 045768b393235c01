#include "tsv.h"

#include <cstring>

#include "output_buffer.h"
#include "value_text.h"

namespace jettool {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// True when some byte of the eight may need escaping: a control character
// or a backslash (most control characters then turn out to pass as they are).
inline bool may_need_escape(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  const uint64_t backslash = x ^ (kOnes * '\\');
  const uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
  const uint64_t is_backslash = (backslash - kOnes) & ~backslash & kHighs;
  return (below_space | is_backslash) != 0;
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

}  // namespace

void append_tsv_field(std::string& out, std::string_view text) {
  // Only the backslash and three control characters are escaped; text without
  // them, the usual case, is appended whole.
  const char* data = text.data();
  const size_t size = text.size();
  size_t plain_from = 0;
  size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && !may_need_escape(data + i)) {
      i += 8;
      continue;
    }
    const size_t stop = size - i >= 8 ? i + 8 : size;
    for (; i < stop; ++i) {
      const char* escaped = escape_of(data[i]);
      if (escaped == nullptr) continue;
      out.append(data + plain_from, i - plain_from).append(escaped);
      plain_from = i + 1;
    }
  }
  out.append(data + plain_from, size - plain_from);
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

void write_rows_tsv(jet::Database& db, const jet::TableDef& def, const RowsOptions& options, std::ostream& out) {
  OutputBuffer sink(out);
  std::string& text = sink.text();
  if (options.header) {
    for (size_t i = 0; i < def.columns.size(); ++i) {
      if (i != 0) text.push_back('\t');
      append_tsv_field(text, def.columns[i].name);
    }
    text.push_back('\n');
  }
  jet::RowCursor cursor = db.rows(def);
  for (uint64_t n = 0; (!options.limit || n < *options.limit) && cursor.next(); ++n) {
    for (size_t i = 0; i < def.columns.size(); ++i) {
      if (i != 0) text.push_back('\t');
      append_tsv_value(text, cursor.value(i));
    }
    text.push_back('\n');
    sink.maybe_flush();
  }
}

}  // namespace jettool
