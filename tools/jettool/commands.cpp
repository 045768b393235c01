/*
 * Opens the database anew for a command and runs one listing or change on it. The three listings
 * hold a ReadScope while they look up definitions and read. Tables and columns are gathered in a
 * string and written at the end, so an exception while gathering leaves the stream untouched,
 * whereas rows go to the stream through write_rows_tsv. Emptying a table opens the file for
 * writing and leaves the work to the engine.
 */
#include "commands.h"

#include <iostream>

#include "jet/empty_table.h"

namespace jettool {
namespace {

void append_number(std::string& out, unsigned v) { out.append(std::to_string(v)); }

void append_column(std::string& out, const jet::Column& c) {
  append_tsv_field(out, c.name);
  out.append("\t").append(jet::type_name(c.type_code)).append("\t");
  append_number(out, c.length);
  out.append("\t");
  // The tabs around precision and scale are written even when the numbers are not, so a column
  // that is not numeric still gives seven fields and the later ones keep their places.
  if (c.type() == jet::ColumnType::kNumeric) append_number(out, c.precision);
  out.append("\t");
  if (c.type() == jet::ColumnType::kNumeric) append_number(out, c.scale);
  out.append(c.autonumber() ? "\ttrue" : "\tfalse");
  out.append(c.nullable() ? "\ttrue\n" : "\tfalse\n");
}

}  // namespace

std::unique_ptr<jet::Database> open_to_read(const std::string& path) {
  std::unique_ptr<jet::Database> db = jet::Database::open(path);
  if (db->reads_unlocked())
    std::cerr << "jettool: warning: the file system does not support locks, so " << path
              << " is read without one; a write by another process meanwhile could be seen half done.\n";
  return db;
}

void list_tables(const std::string& path, std::ostream& out) {
  std::unique_ptr<jet::Database> db = open_to_read(path);
  // Declared after the database it is built on, so that it is destroyed first.
  jet::ReadScope scope(*db);
  std::string text;
  for (const jet::CatalogObject* table : db->tables()) {
    append_tsv_field(text, table->name);
    text.push_back('\n');
  }
  out << text;
}

void list_columns(const std::string& path, const std::string& table, std::ostream& out) {
  std::unique_ptr<jet::Database> db = open_to_read(path);
  jet::ReadScope scope(*db);
  jet::TableDef def = db->table_def(db->table(table, true));
  std::string text = "name\ttype\tsize\tprecision\tscale\tautonumber\tnullable\n";
  for (const jet::Column& c : def.columns) append_column(text, c);
  out << text;
}

void list_rows(const std::string& path, const std::string& table, const RowsOptions& options, std::ostream& out) {
  std::unique_ptr<jet::Database> db = open_to_read(path);
  jet::ReadScope scope(*db);
  jet::TableDef def = db->table_def(db->table(table, true));
  write_rows_tsv(*db, def, options, out);
}

void empty(const std::string& path, const std::string& table) {
  auto db = jet::Database::open(path, jet::OpenMode::kReadWrite);
  jet::empty_table(*db, table);
}

}  // namespace jettool
