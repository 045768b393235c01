/*
 * Turns one value into JSON by its kind, appending to the caller's string. Null, booleans,
 * integers, text and binary are written straight to the output; other kinds pass through a scratch
 * string first.
 */
#include "dump_value.h"

#include "dump.h"
#include "hex.h"
#include "json_writer.h"
#include "sha256.h"
#include "value_text.h"

namespace jettool {

void append_json_binary(std::string& out, std::string_view bytes) {
  // A value of exactly kLongestHexValue bytes is still written in full.
  if (bytes.size() <= kLongestHexValue) {
    out.push_back('"');
    append_hex(out, bytes);
    out.push_back('"');
    return;
  }
  out.append("{\"len\":");
  append_json_integer(out, static_cast<int64_t>(bytes.size()));
  out.append(",\"sha256\":\"").append(sha256_hex(bytes)).append("\"}");
}

void append_json_value(std::string& out, const jet::Value& v, std::string& scratch) {
  switch (v.kind) {
    case jet::ValueKind::kNull: out.append("null"); return;
    case jet::ValueKind::kBoolean:
    case jet::ValueKind::kInteger: append_value_text(out, v); return;
    case jet::ValueKind::kBinary: append_json_binary(out, v.bytes); return;
    case jet::ValueKind::kText: append_json_string(out, v.bytes); return;
    default: break;
  }
  // append_value_text adds to what is there, so text left from an earlier value must go first.
  // Singles and doubles may turn out as NaN or an infinity, which append_json_number quotes.
  scratch.clear();
  append_value_text(scratch, v);
  if (v.kind == jet::ValueKind::kSingle || v.kind == jet::ValueKind::kDouble)
    append_json_number(out, scratch);
  else
    append_json_string(out, scratch);
}

}  // namespace jettool
