/*
 * Writes a database as one JSON document, in the order header, tables, relationships. Text
 * collects in an OutputBuffer, which is offered a flush after a row, so a large table need not be
 * held in memory whole. The helpers write fragments that fit together only in the order used here:
 * several begin with a comma or leave the closing punctuation to their caller. One ReadScope spans
 * the whole document.
 */
#include "dump.h"

#include <filesystem>

#include "commands.h"
#include "hex.h"
#include "json_writer.h"
#include "output_buffer.h"
#include "sha256.h"
#include "value_text.h"

namespace jettool {
namespace {

void append_binary(std::string& out, std::string_view bytes) {
  // The limit counts raw bytes and is inclusive: 4096 bytes become 8192 hex digits, while 4097
  // become an object with length and digest.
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

// Kinds that have a direct JSON form return from the switch. The rest are first formatted into
// `scratch`, because their text must still be quoted or, for singles and doubles, checked for
// being a JSON number. The caller keeps `scratch` across values so that its storage is reused.
void append_value(std::string& out, const jet::Value& v, std::string& scratch) {
  switch (v.kind) {
    case jet::ValueKind::kNull: out.append("null"); return;
    case jet::ValueKind::kBoolean:
    case jet::ValueKind::kInteger: append_value_text(out, v); return;
    case jet::ValueKind::kBinary: append_binary(out, v.bytes); return;
    case jet::ValueKind::kText: append_json_string(out, v.bytes); return;
    default: break;
  }
  scratch.clear();
  append_value_text(scratch, v);
  if (v.kind == jet::ValueKind::kSingle || v.kind == jet::ValueKind::kDouble)
    append_json_number(out, scratch);
  else
    append_json_string(out, scratch);
}

// Starts with a comma, so it can only follow another member of the same object. The key is not
// escaped and must need no escaping.
void append_bool(std::string& out, const char* key, bool v) {
  out.append(",\"").append(key).append("\":").append(v ? "true" : "false");
}

void write_columns(OutputBuffer& sink, const jet::TableDef& def) {
  std::string& out = sink.text();
  out.append("  \"columns\": [");
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const jet::Column& c = def.columns[i];
    out.append(i == 0 ? "\n   {\"name\":" : ",\n   {\"name\":");
    append_json_string(out, c.name);
    out.append(",\"type\":\"").append(jet::type_name(c.type_code)).append("\",\"size\":");
    append_json_integer(out, c.length);
    append_bool(out, "autonumber", c.autonumber());
    out.push_back('}');
  }
  out.append("\n  ],\n");
}

// Writes the rows and returns how many there were.
int64_t write_rows(OutputBuffer& sink, jet::Database& db, const jet::TableDef& def) {
  // This reference is used again after maybe_flush, which relies on the buffer keeping the same
  // string object when it flushes.
  std::string& out = sink.text();
  std::string scratch;
  int64_t count = 0;
  jet::RowCursor cursor = db.rows(def);
  out.append("  \"rows\": [");
  while (cursor.next()) {
    // The count before the increment tells the first row, which takes no comma; after the loop it
    // is the number of rows written.
    out.append(count++ == 0 ? "\n   [" : ",\n   [");
    for (size_t i = 0; i < def.columns.size(); ++i) {
      if (i != 0) out.push_back(',');
      append_value(out, cursor.value(i), scratch);
    }
    out.push_back(']');
    // Called between rows, when the text ends with a complete row.
    sink.maybe_flush();
  }
  out.append("\n  ],\n");
  return count;
}

// The row count comes after the rows because it is known only once the cursor has run to its end.
void write_table(OutputBuffer& sink, jet::Database& db, const jet::CatalogObject& table) {
  jet::TableDef def = db.table_def(table);
  sink.text().append(" {\"name\": ");
  append_json_string(sink.text(), table.name);
  sink.text().append(",\n");
  write_columns(sink, def);
  int64_t count = write_rows(sink, db, def);
  sink.text().append("  \"row_count\": ");
  append_json_integer(sink.text(), count);
  sink.text().append("}");
}

// Like append_bool, begins with a comma and takes the key as it is; the names come from the
// database and are escaped. No names give an empty array.
void append_names(std::string& out, const char* key, const std::vector<std::string>& names) {
  out.append(",\"").append(key).append("\":[");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_json_string(out, names[i]);
  }
  out.push_back(']');
}

void write_relationship(std::string& out, const jet::Relationship& r) {
  out.append(" {\"name\":");
  append_json_string(out, r.name);
  out.append(",\"child_table\":");
  append_json_string(out, r.child_table);
  append_names(out, "child_columns", r.child_columns);
  out.append(",\"parent_table\":");
  append_json_string(out, r.parent_table);
  append_names(out, "parent_columns", r.parent_columns);
  append_bool(out, "enforced", r.enforced);
  append_bool(out, "cascade_delete", r.cascade_delete);
  append_bool(out, "cascade_update", r.cascade_update);
  out.push_back('}');
}

// Ends without a comma or line break; the caller supplies both before the next member.
void write_header(OutputBuffer& sink, const jet::Database& db, std::string_view file_name) {
  std::string& out = sink.text();
  out.append("{\n\"file\": ");
  append_json_string(out, file_name);
  out.append(",\n\"format\": ").append(db.version() == jet::Version::kJet3 ? "\"jet3\"" : "\"jet4\"");
  out.append(",\n\"password_protected\": ").append(db.header().has_password ? "true" : "false");
}

}  // namespace

void dump(jet::Database& db, std::string_view file_name, std::ostream& out) {
  jet::ReadScope scope(db);  // one committed state from the first table to the last
  OutputBuffer sink(out);
  write_header(sink, db, file_name);
  sink.text().append(",\n\"tables\": [");
  bool first = true;
  for (const jet::CatalogObject* table : db.tables()) {
    sink.text().append(first ? "\n" : ",\n");
    first = false;
    write_table(sink, db, *table);
  }
  // The line break before the bracket is written even when there were no tables, so an empty list
  // is a bracket, a line break and a bracket.
  sink.text().append("\n],\n\"relationships\": [");
  first = true;
  for (const jet::Relationship& r : db.relationships()) {
    sink.text().append(first ? "\n" : ",\n");
    first = false;
    write_relationship(sink.text(), r);
  }
  sink.text().append("\n]\n}\n");
}

void dump(const std::string& path, std::ostream& out) {
  std::unique_ptr<jet::Database> db = open_to_read(path);
  // Only the last part of the path enters the document, so "data/a.mdb" is written as "a.mdb" and
  // the same file dumps alike from any directory.
  dump(*db, std::filesystem::path(path).filename().string(), out);
}

}  // namespace jettool
