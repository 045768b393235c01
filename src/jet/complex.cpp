/*
 * Finds the hidden table that holds a complex column's values and groups its rows by complex key.
 * describe_complex_column matches the column's ComplexID to a row of MSysComplexColumns and
 * classifies the column by the template table that row names. The flat page it returns feeds the
 * ComplexValues constructor, which scans the flat table once; from then on rows_of answers from
 * memory, and at moves one shared cursor to a row it listed.
 */
#include "jet/complex.h"

#include <algorithm>

#include "jet/error.h"
#include "jet/names.h"

namespace jet {
namespace {

// Drops the top byte of a stored table id, leaving the definition page: 0x0100002A gives page
// 0x2A.
constexpr uint32_t kPageBits = 0x00FFFFFF;

// -1 covers both an absent column and a value that is not an integer.
int64_t integer_at(RowCursor& rows, int column) {
  if (column < 0) return -1;
  Value v = rows.value(static_cast<size_t>(column));
  return v.kind == ValueKind::kInteger ? v.integer : -1;
}

bool is_value_type(uint8_t type) {
  // 0x0C and 0x08 are left out, so a template with one memo or one date column stays kUnsupported.
  switch (type) {
    case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x0A: case 0x0F: case 0x10: case 0x13: return true;
    default: return false;
  }
}

// The template's columns tell the kind: one column of a simple type is a
// multi-value column; the six File* columns an attachment; a memo and a date
// a version history.
void classify(const TableDef& template_def, ComplexColumn& out) {
  const auto& columns = template_def.columns;
  if (columns.size() == 1 && is_value_type(columns[0].type_code)) {
    out.kind = ComplexKind::kMultiValue;
    out.value_type = columns[0].type_code;
    return;
  }
  // The count matters as much as the names: a seventh column beside the six makes the template no
  // attachment.
  bool attachment = columns.size() == 6;
  for (const char* name : {"FileURL", "FileName", "FileType", "FileData", "FileTimeStamp", "FileFlags"})
    attachment = attachment && template_def.find_column(name) >= 0;
  if (attachment) {
    out.kind = ComplexKind::kAttachment;
    return;
  }
  if (columns.size() == 2) {
    // Either column order is accepted; any other pair leaves `out.kind` at its default,
    // kUnsupported.
    const bool memo_date = (columns[0].type_code == 0x0C && columns[1].type_code == 0x08) ||
                           (columns[0].type_code == 0x08 && columns[1].type_code == 0x0C);
    if (memo_date) out.kind = ComplexKind::kVersionHistory;
  }
}

const CatalogObject* local_table_at(const std::vector<CatalogObject>& catalog, uint32_t page) {
  for (const CatalogObject& o : catalog)
    if ((o.kind == ObjectKind::kTable || o.kind == ObjectKind::kSystemTable) && o.tdef_page == page) return &o;
  return nullptr;
}

}  // namespace

const char* complex_kind_name(ComplexKind kind) {
  switch (kind) {
    case ComplexKind::kAttachment: return "attachment";
    case ComplexKind::kMultiValue: return "multi_value";
    case ComplexKind::kVersionHistory: return "version_history";
    default: return "unsupported";
  }
}

ComplexColumn describe_complex_column(PageCache& cache, const std::vector<CatalogObject>& catalog,
                                      const Column& column) {
  const CatalogObject* complex_columns = nullptr;
  for (const CatalogObject& o : catalog)
    if (o.kind == ObjectKind::kSystemTable && same_name(o.name, "MSysComplexColumns")) complex_columns = &o;
  const std::string what = "complex column " + shown_name(column.name);
  if (!complex_columns) damaged(2, what + " has no MSysComplexColumns table to describe it");
  TableDef def = read_table_def(cache, complex_columns->tdef_page);
  const int id = def.find_column("ComplexID"), flat = def.find_column("FlatTableID");
  const int type = def.find_column("ComplexTypeObjectID");
  if (id < 0 || flat < 0 || type < 0) damaged(def.page, "MSysComplexColumns lacks one of its columns");
  RowCursor rows(cache, def);
  while (rows.next()) {
    // ComplexID is a Long: the descriptor's u32 read as the same 32 bits.
    if (integer_at(rows, id) != static_cast<int32_t>(column.complex_id)) continue;
    // An unreadable id comes back as -1 and is masked to 0x00FFFFFF, which then has to pass the
    // same catalog lookup as a real page.
    const uint32_t flat_page = static_cast<uint32_t>(integer_at(rows, flat)) & kPageBits;
    const uint32_t template_page = static_cast<uint32_t>(integer_at(rows, type)) & kPageBits;
    const CatalogObject* flat_table = local_table_at(catalog, flat_page);
    const CatalogObject* template_table = local_table_at(catalog, template_page);
    if (!flat_table || !template_table) damaged(def.page, what + " names a flat or template table that is not there");
    ComplexColumn out;
    out.flat_table = flat_table->name;
    out.flat_page = flat_page;
    classify(read_table_def(cache, template_page), out);
    return out;
  }
  damaged(def.page, what + " has no row in MSysComplexColumns");
}

// The definition lives on the heap and is declared before the cursor, because the cursor needs it
// for as long as it exists.
ComplexValues::ComplexValues(PageCache& cache, const ComplexColumn& column, const std::string& column_name)
    : flat_(std::make_unique<TableDef>(read_table_def(cache, column.flat_page))) {
  const int key = flat_->find_column("_" + column_name);
  int id = -1;
  for (size_t i = 0; i < flat_->columns.size(); ++i)
    if (flat_->columns[i].autonumber() && flat_->columns[i].type_code == 0x04) id = static_cast<int>(i);
  // Both positions are needed: the key groups the rows and the Long AutoNumber orders them. One
  // column cannot serve as both.
  if (key < 0 || id < 0 || key == id)
    damaged(flat_->page, "the flat table of " + shown_name(column_name) + " lacks its key or id column");
  for (size_t i = 0; i < flat_->columns.size(); ++i)
    if (static_cast<int>(i) != key && static_cast<int>(i) != id) value_columns_.push_back(i);

  std::map<int64_t, std::vector<std::pair<int64_t, RowId>>> found;
  cursor_ = std::make_unique<RowCursor>(cache, *flat_);
  while (cursor_->next()) {
    Value k = cursor_->value(static_cast<size_t>(key));
    if (k.kind != ValueKind::kInteger) continue;  // a value of no row
    Value n = cursor_->value(static_cast<size_t>(id));
    // A row without an integer id is kept and sorts as id 0, ahead of positive ids.
    found[k.integer].emplace_back(n.kind == ValueKind::kInteger ? n.integer : 0, cursor_->id());
  }
  cursor_->end_scan();
  for (auto& [k, list] : found) {
    // Rows (7, A) and (3, B) under one key come out as B, A. Equal ids keep their scan order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RowId>& ids = rows_[k];
    for (const auto& entry : list) ids.push_back(entry.second);
  }
}

// An unknown key yields a shared empty list, so the reference is valid either way and no entry is
// added to the map.
const std::vector<RowId>& ComplexValues::rows_of(int64_t key) const {
  static const std::vector<RowId> kNone;
  auto it = rows_.find(key);
  return it == rows_.end() ? kNone : it->second;
}

// Each call moves the same cursor, so values must be read before the next call, which also shifts
// any reference returned earlier.
RowCursor& ComplexValues::at(RowId row) {
  if (!cursor_->seek(row)) damaged(row.page, "a row of a complex column's flat table is gone");
  return *cursor_;
}

}  // namespace jet
