#include "tsv.h"

#include "output_buffer.h"
#include "value_text.h"

namespace jettool {

void append_tsv_field(std::string& out, std::string_view text) {
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only the backslash and three control characters are escaped.
    if (static_cast<unsigned char>(c) >= 0x20 && c != '\\') continue;
    const char* escaped = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
    if (escaped == nullptr) continue;
    out.append(text.substr(plain_from, i - plain_from)).append(escaped);
    plain_from = i + 1;
  }
  out.append(text.substr(plain_from));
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
