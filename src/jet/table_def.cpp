/*
 * Turns a chain of definition pages into a TableDef. The pages are first joined into one buffer,
 * whose header fields sit at offsets given by the format. Everything after the header is read in
 * stored order with a Reader, because names vary in length and each part starts where the last one
 * ended: count blocks, column descriptors, column names, physical indexes, logical indexes, index
 * names, long-value maps. Columns are sorted by number only at the end.
 */
#include "jet/table_def.h"

#include <algorithm>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/names.h"
#include "jet/text.h"

namespace jet {
namespace {

constexpr uint8_t kTdefPage = 0x02;
constexpr uint32_t kMaxTdefPages = 256;  // far more than 255 columns and 32 indexes need

// The definition's pages joined: all of the first, then each continuation
// page from offset 8.
std::vector<uint8_t> logical_buffer(PageCache& cache, uint32_t first, std::vector<uint32_t>& pages) {
  std::vector<uint8_t> buffer;
  std::unordered_set<uint32_t> seen;
  uint32_t number = first;
  while (number != 0) {
    // A page number met twice fails the insert; the size test also stops a chain that never
    // repeats, at its 257th page.
    if (!seen.insert(number).second || seen.size() > kMaxTdefPages)
      damaged(number, "the table definition's pages form a loop");
    Page page = cache.page(number);
    if (page.type() != kTdefPage) damaged(number, "a table definition page has the wrong type");
    pages.push_back(number);
    auto bytes = page.bytes();
    // The first page stays whole, so header offsets count from its start. Later pages lose their
    // first 8 bytes, which include the link read below: two 4096-byte pages give 4096 + 4088 =
    // 8184 bytes.
    buffer.insert(buffer.end(), bytes.begin() + (number == first ? 0 : 8), bytes.end());
    number = load_u32(page.data() + 4);
  }
  return buffer;
}

// A cursor over the joined buffer: name() and take() both leave it just past what they read. It
// holds references to the bytes and the format, so both must outlive it.
class Reader {
 public:
  Reader(const Bytes& b, const Format& f, uint16_t code_page) : b_(b), f_(f), code_page_(code_page) {}

  std::string name() {
    std::string out;
    if (f_.jet4()) {
      // The length counts bytes, not characters, and excludes its own two bytes: a length of 10
      // moves the cursor by 12.
      uint16_t length = b_.u16(pos_, "a name lies past the table definition");
      append_jet4_text(b_.slice(pos_ + 2, length, "a name lies past the table definition"), out);
      pos_ += 2 + length;
    } else {
      uint8_t length = b_.u8(pos_, "a name lies past the table definition");
      append_code_page_text(b_.slice(pos_ + 1, length, "a name lies past the table definition"), code_page_, out);
      pos_ += 1 + length;
    }
    return out;
  }
  size_t take(size_t length, const char* what) {
    // Checked before the cursor moves, so the returned offset has `length` bytes behind it.
    b_.need(pos_, length, what);
    size_t at = pos_;
    pos_ += length;
    return at;
  }
  size_t pos() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }

 private:
  const Bytes& b_;
  const Format& f_;
  uint16_t code_page_;
  size_t pos_ = 0;
};

// Some descriptor bytes mean different things by type, so they are read into every field that may
// use them; in Jet 4, offset 0x0B feeds sort_order, precision and complex_id alike.
Column read_column(const Bytes& b, size_t at, const Format& f) {
  Column c;
  c.type_code = b.u8(at);
  if (f.jet4()) {
    c.number = b.u16(at + 0x05);
    c.var_index = b.u16(at + 0x07);
    c.sort_order = b.u16(at + 0x0B);
    c.sort_version = b.u8(at + 0x0E);
    c.precision = b.u8(at + 0x0B);
    c.scale = b.u8(at + 0x0C);
    c.complex_id = b.u32(at + 0x0B);
    c.flags = b.u8(at + 0x0F);
    if (f.ace()) c.ext_flags = b.u8(at + 0x10);  // unused in Jet 4
    c.fixed_offset = b.u16(at + 0x15);
    c.length = b.u16(at + 0x17);
  } else {
    c.number = b.u16(at + 0x01);
    c.var_index = b.u16(at + 0x03);
    c.sort_order = b.u16(at + 0x09);
    c.code_page = b.u16(at + 0x0B);
    c.precision = b.u8(at + 0x0B);
    c.scale = b.u8(at + 0x0C);
    c.flags = b.u8(at + 0x0D);
    c.fixed_offset = b.u16(at + 0x0E);
    c.length = b.u16(at + 0x10);
  }
  // Clears what other types left in the shared bytes. sort_order, precision and scale stay as
  // read, so they mean something only together with the type.
  if (c.type_code != 0x0A && c.type_code != 0x0C) c.code_page = 0;
  if (c.type_code != 0x0A && c.type_code != 0x0C) c.sort_version = 0;
  if (c.type_code != 0x12) c.complex_id = 0;
  c.result_type = c.type_code;
  return c;
}

// Fills all but the unique count and its offset, which lie in a separate block and are set by
// read_table_def.
RealIndex read_real_index(const Bytes& b, size_t at, const Format& f) {
  RealIndex r;
  size_t keys = at + (f.jet4() ? 4 : 0);
  for (int k = 0; k < 10; ++k) {
    uint16_t column = b.u16(keys + 3 * k);
    // An unused slot is skipped rather than ending the list, so a used slot after it still counts.
    if (column == 0xFFFF) continue;
    r.columns.push_back({column, b.u8(keys + 3 * k + 2) == 0x01});
  }
  // The ten slots take 3 bytes each, used or not, so the tail is always 30 bytes past the first.
  size_t tail = keys + 30;
  r.usage_map = PageRow::from_u32(b.u32(tail));
  r.root_page = b.u32(tail + 4);
  r.flags = b.u8(f.jet4() ? at + 0x2E : at + 0x26);
  return r;
}

LogicalIndex read_logical_index(const Bytes& b, size_t at, const Format& f) {
  LogicalIndex l;
  size_t p = at + (f.jet4() ? 4 : 0);
  l.number = b.u32(p);
  l.real_index = b.u32(p + 4);
  l.related_side = b.u8(p + 8);
  // The signed cast turns a stored 0xFFFFFFFF into -1, the value foreign_key() takes as no other
  // index.
  l.other_index = static_cast<int32_t>(b.u32(p + 9));
  l.other_table_page = b.u32(p + 13);
  l.cascade_update = b.u8(p + 17) & 1;
  l.cascade_delete = b.u8(p + 18) & 1;
  l.kind = b.u8(p + 19);
  return l;
}

}  // namespace

const char* type_name(uint8_t code) {
  switch (code) {
    case 0x01: return "boolean";
    case 0x02: return "byte";
    case 0x03: return "integer";
    case 0x04: return "long";
    case 0x05: return "currency";
    case 0x06: return "single";
    case 0x07: return "double";
    case 0x08: return "datetime";
    case 0x09: return "binary";
    case 0x0A: return "text";
    case 0x0B: return "ole";
    case 0x0C: return "memo";
    case 0x0F: return "guid";
    case 0x10: return "numeric";
    case 0x12: return "complex";
    case 0x13: return "bigint";
    case 0x14: return "datetime_ext";
    default: return "unknown";
  }
}

// Each flag counts only for its own type: kAutoLong on a GUID column does not make it an
// autonumber.
bool Column::autonumber() const {
  if (type_code == 0x04) return flags & column_flag::kAutoLong;
  if (type_code == 0x0F) return flags & column_flag::kAutoGuid;
  return false;
}

// The result is a position, not a column number: with columns numbered 0 and 2, the second is at
// position 1.
int TableDef::find_column(std::string_view name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (same_name(columns[i].name, name)) return static_cast<int>(i);
  return -1;
}

bool TableDef::has_calculated_columns() const {
  return std::any_of(columns.begin(), columns.end(), [](const Column& c) { return c.calculated(); });
}

TableDef read_table_def(PageCache& cache, uint32_t page) {
  const Format& f = cache.format();
  TableDef def;
  def.page = page;
  std::vector<uint8_t> buffer = logical_buffer(cache, page, def.pages);
  Bytes b(buffer, page);

  def.row_count = b.u32(f.tdef_row_count, "the table definition is cut off");
  def.autonumber = b.u32(f.tdef_autonumber, "the table definition is cut off");
  def.table_type = b.u8(f.tdef_table_type, "the table definition is cut off");
  def.max_columns = b.u16(f.tdef_max_columns, "the table definition is cut off");
  def.var_columns = b.u16(f.tdef_var_columns, "the table definition is cut off");
  uint16_t columns = b.u16(f.tdef_columns, "the table definition is cut off");
  uint32_t logical_count = b.u32(f.tdef_logical_index_count, "the table definition is cut off");
  uint32_t real_count = b.u32(f.tdef_real_index_count, "the table definition is cut off");
  def.owned_pages = PageRow::from_u32(b.u32(f.tdef_owned_map, "the table definition is cut off"));
  def.free_pages = PageRow::from_u32(b.u32(f.tdef_free_map, "the table definition is cut off"));
  // Tested before the loops below grow vectors by these counts. The products are 64-bit because in
  // 32 bits 0x20000000 times 8 would wrap to 0 and pass.
  if (uint64_t{real_count} * f.real_index_descriptor > buffer.size() ||
      uint64_t{logical_count} * f.logical_index_descriptor > buffer.size())
    damaged(page, "the table definition counts more indexes than it holds");

  Reader r(b, f, cache.header().code_page);
  r.seek(f.tdef_header_end);
  std::vector<uint32_t> unique_at;
  // The count blocks come before the descriptors, so their offsets are kept here and matched by
  // position later.
  for (uint32_t i = 0; i < real_count; ++i) unique_at.push_back(static_cast<uint32_t>(r.take(f.real_index_count_block, "the index counts are cut off")));
  for (uint16_t i = 0; i < columns; ++i) def.columns.push_back(read_column(b, r.take(f.column_descriptor, "a column descriptor is cut off"), f));
  // Names follow all the descriptors, in the same order, so the columns must not be sorted before
  // this.
  for (Column& c : def.columns) c.name = r.name();
  for (uint32_t i = 0; i < real_count; ++i) {
    def.real_indexes.push_back(read_real_index(b, r.take(f.real_index_descriptor, "an index descriptor is cut off"), f));
    // An offset in the joined buffer, not in a page: with 4096-byte pages, 4100 is byte 12 of the
    // second page.
    def.real_indexes.back().count_block_offset = unique_at[i];
    def.real_indexes.back().unique_count = b.u32(unique_at[i] + 4);
  }
  for (uint32_t i = 0; i < logical_count; ++i)
    def.logical_indexes.push_back(read_logical_index(b, r.take(f.logical_index_descriptor, "an index descriptor is cut off"), f));
  for (LogicalIndex& l : def.logical_indexes) {
    l.name = r.name();
    // Ensures that real_index can be used as a position in real_indexes.
    if (l.real_index >= real_count)
      damaged(page, "index " + shown_name(l.name) + " refers to a physical index that does not exist");
  }
  // Usage maps of the memo and OLE columns, ended by 0xFFFF.
  size_t end = std::min<size_t>(buffer.size(), b.u32(8, "the table definition is cut off"));
  while (r.pos() + 2 <= end) {
    uint16_t column = b.u16(r.pos());
    if (column == 0xFFFF) break;
    // An entry is 10 bytes: the column number, then the owned and free maps at 2 and 6.
    size_t at = r.take(10, "the long-value map list is cut off");
    def.long_value_maps.push_back({column, PageRow::from_u32(b.u32(at + 2)), PageRow::from_u32(b.u32(at + 6))});
  }
  // Being stable, the sort keeps columns with equal numbers in stored order.
  std::stable_sort(def.columns.begin(), def.columns.end(),
                   [](const Column& a, const Column& c) { return a.number < c.number; });
  return def;
}

}  // namespace jet
