/*
 * Replaces the key stored in a complex column by the list of values it stands for in a flat table.
 * The constructor prepares a Column for each complex column and works out which flat-table
 * positions its kind needs. After that, append_column_keys describes the column and append_values
 * turns one row's key into a JSON array, choosing the element's shape by kind. Callers must ask
 * is_complex first, since other positions hold a null pointer. The scratch strings are shared by
 * the calls, so one object cannot write from two threads at once.
 */
#include "dump_complex.h"

#include "dump_value.h"
#include "jet/ace_values.h"
#include "jet/error.h"
#include "json_writer.h"

namespace jettool {

struct ComplexDump::Column {
  jet::ComplexColumn description;
  jet::ComplexValues values;
  // Flat-table positions of the columns each kind writes, -1 when absent.
  std::vector<int> fields;

  Column(jet::Database& db, const jet::ComplexColumn& d, const std::string& name)
      : description(d), values(db.cache(), d, name) {}
};

namespace {

// The attachment keys in the order the dump writes them, and the flat
// table's column each comes from.
constexpr const char* kAttachmentKeys[][2] = {
    {"file_name", "FileName"},       {"file_type", "FileType"},   {"file_url", "FileURL"},
    {"file_timestamp", "FileTimeStamp"}, {"file_flags", "FileFlags"}, {"data", "FileData"},
};

}  // namespace

// The vector starts with one null pointer per table column, so a position in `def` is also the
// index here, and columns skipped below stay null.
ComplexDump::ComplexDump(jet::Database& db, const jet::TableDef& def) : columns_(def.columns.size()) {
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const jet::Column& c = def.columns[i];
    // The type code alone does not decide: 0x12 is taken as complex only when the file's format is
    // ACE.
    if (c.type_code != 0x12 || !db.cache().format().ace()) continue;
    auto column = std::make_unique<Column>(db, jet::describe_complex_column(db.cache(), db.objects(), c), c.name);
    const jet::TableDef& flat = column->values.flat();
    switch (column->description.kind) {
      case jet::ComplexKind::kAttachment:
        // A column that is not found still takes a slot, so fields[k] always belongs to
        // kAttachmentKeys[k].
        for (const auto& key : kAttachmentKeys) column->fields.push_back(flat.find_column(key[1]));
        break;
      case jet::ComplexKind::kVersionHistory: {
        int memo = -1, date = -1;
        // Sorted by type rather than by name: 0x0C is the text and any other type is the date. If
        // several columns fall on one side, the last wins. Slot 0 is then the text and slot 1 the
        // date, as append_version expects.
        for (size_t p : column->values.value_columns())
          (flat.columns[p].type_code == 0x0C ? memo : date) = static_cast<int>(p);
        column->fields = {memo, date};
        break;
      }
      default:
        for (size_t p : column->values.value_columns()) column->fields.push_back(static_cast<int>(p));
    }
    columns_[i] = std::move(column);
  }
}

ComplexDump::~ComplexDump() = default;

void ComplexDump::append_column_keys(std::string& out, size_t position) const {
  const jet::ComplexColumn& d = columns_.at(position)->description;
  out.append(",\"complex\":\"").append(jet::complex_kind_name(d.kind)).append("\",\"flat_table\":");
  append_json_string(out, d.flat_table);
  if (d.kind == jet::ComplexKind::kMultiValue)
    out.append(",\"value_type\":\"").append(jet::type_name(d.value_type)).append("\"");
}

// A key that is not an integer gives null, whereas an integer key without flat rows gives an empty
// array, so the two cases stay distinct in the dump.
void ComplexDump::append_values(std::string& out, size_t position, const jet::Value& key) {
  if (key.kind != jet::ValueKind::kInteger) {
    out.append("null");
    return;
  }
  Column& c = *columns_.at(position);
  out.push_back('[');
  bool first = true;
  for (const jet::RowId& id : c.values.rows_of(key.integer)) {
    if (!first) out.push_back(',');
    first = false;
    jet::RowCursor& row = c.values.at(id);
    switch (c.description.kind) {
      case jet::ComplexKind::kAttachment: append_attachment(out, c, row); break;
      case jet::ComplexKind::kVersionHistory: append_version(out, c, row); break;
      case jet::ComplexKind::kMultiValue:
        // A flat table without value columns still gives one null per row, so the array's length
        // matches the number of flat rows.
        if (c.fields.empty()) out.append("null");
        else append_json_value(out, row.value(static_cast<size_t>(c.fields[0])), scratch_);
        break;
      default: append_unsupported(out, c, row); break;
    }
  }
  out.push_back(']');
}

void ComplexDump::append_attachment(std::string& out, Column& c, jet::RowCursor& row) {
  out.push_back('{');
  for (size_t k = 0; k < std::size(kAttachmentKeys); ++k) {
    if (k != 0) out.push_back(',');
    append_json_string(out, kAttachmentKeys[k][0]);
    out.push_back(':');
    const jet::Value v = c.fields[k] < 0 ? jet::Value() : row.value(static_cast<size_t>(c.fields[k]));
    // With six keys, k from 0 to 4 is written as stored. Only the last, the file data, is
    // unwrapped, and only when it is binary; a NULL or absent one is written as null.
    if (k + 1 < std::size(kAttachmentKeys) || v.kind != jet::ValueKind::kBinary) {
      append_json_value(out, v, scratch_);
      continue;
    }
    // The unwrapped content goes into a member string, apart from `v`, whose bytes are the input.
    // The dump's length and digest therefore describe the content and not its stored wrapping.
    if (!jet::unwrap_attachment({reinterpret_cast<const uint8_t*>(v.bytes.data()), v.bytes.size()}, data_))
      jet::damaged(row.id().page, "an attachment of " + c.description.flat_table + " is not in its stored form");
    append_json_binary(out, data_);
  }
  out.push_back('}');
}

void ComplexDump::append_version(std::string& out, Column& c, jet::RowCursor& row) {
  out.append("{\"value\":");
  append_json_value(out, c.fields[0] < 0 ? jet::Value() : row.value(static_cast<size_t>(c.fields[0])), scratch_);
  out.append(",\"modified\":");
  append_json_value(out, c.fields[1] < 0 ? jet::Value() : row.value(static_cast<size_t>(c.fields[1])), scratch_);
  out.push_back('}');
}

// Keys are the flat table's own column names, so they are escaped like other text from the
// database.
void ComplexDump::append_unsupported(std::string& out, Column& c, jet::RowCursor& row) {
  out.push_back('{');
  for (size_t k = 0; k < c.fields.size(); ++k) {
    if (k != 0) out.push_back(',');
    append_json_string(out, c.values.flat().columns[static_cast<size_t>(c.fields[k])].name);
    out.push_back(':');
    append_json_value(out, row.value(static_cast<size_t>(c.fields[k])), scratch_);
  }
  out.push_back('}');
}

}  // namespace jettool
