/*
 * Turns table descriptions into the bytes of Jet table definitions and rows. plan_layouts comes
 * first and gives each column its place and each relationship its pair of index entries. Page
 * numbers, index roots and counts are then filled into those layouts before tdef_bytes writes
 * their final form. encode_row places values by the same offsets the column descriptors state, so
 * both must work from one layout. A layout points at the caller's Table, which must outlive it.
 */
#include "fixture_tdef.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "fixture_encode.h"

namespace fixture {
namespace {

constexpr uint32_t kMagic = 0x0659;
constexpr uint32_t kIndexMagic = 0x0783;
constexpr uint16_t kGeneralSort = 1033;

bool is_long(Type t) { return t == Type::kMemo || t == Type::kOle; }
bool is_variable(Type t) { return t == Type::kText || t == Type::kBinary || is_long(t); }

// Bytes a value takes in the fixed part of a row. encode_row writes into exactly this much room,
// so a size changed here must change there too, or a value runs into the next column.
uint16_t fixed_size(Type t) {
  switch (t) {
    case Type::kBoolean: return 0;  // the value is its bit in the null mask
    case Type::kByte: return 1;
    case Type::kInteger: return 2;
    case Type::kLong:
    case Type::kComplex:
    case Type::kSingle: return 4;
    case Type::kCurrency:
    case Type::kDouble:
    case Type::kDateTime:
    case Type::kBigInt: return 8;
    case Type::kGuid: return 16;
    case Type::kNumeric: return 17;
    case Type::kDateTimeExt: return 42;
    default: return 0;
  }
}

size_t position_of(const Table& t, const std::string& name) {
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].name == name) return i;
  throw std::runtime_error(t.name + " has no column " + name);
}

size_t table_of(const std::vector<Table>& tables, const std::string& name) {
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].name == name) return i;
  throw std::runtime_error("no table " + name);
}

// Returns the position of the physical index on these columns, adding one if none exists. The
// match needs the same columns in the same order, so (0, 1) and (1, 0) stay apart. A shared index
// keeps its first name and becomes unique as soon as one user asks for it.
uint32_t real_for(TableLayout& l, const std::vector<size_t>& columns, const std::string& name, bool unique) {
  for (size_t i = 0; i < l.reals.size(); ++i)
    if (l.reals[i].columns == columns) {
      l.reals[i].unique |= unique;
      return static_cast<uint32_t>(i);
    }
  // Ten is the number of column slots tdef_bytes writes in an index descriptor.
  if (columns.empty() || columns.size() > 10) throw std::runtime_error("an index needs 1 to 10 columns");
  IndexLayout ix;
  ix.name = name;
  ix.columns = columns;
  ix.unique = unique;
  l.reals.push_back(std::move(ix));
  return static_cast<uint32_t>(l.reals.size() - 1);
}

// Fixed columns are packed in column order and variable ones numbered from 0. Long, Text, Double
// gives offset 0, variable index 0, offset 4, and a fixed size of 12. A Boolean adds no bytes, so
// the next fixed column gets the same offset.
TableLayout layout_columns(const Table& t, bool system) {
  TableLayout l;
  l.table = &t;
  l.system = system;
  if (t.columns.empty() || t.columns.size() > 255) throw std::runtime_error(t.name + ": 1 to 255 columns");
  for (size_t i = 0; i < t.columns.size(); ++i) {
    const Column& c = t.columns[i];
    ColumnLayout cl;
    cl.fixed = !is_variable(c.type);
    if (cl.fixed) {
      cl.fixed_offset = l.fixed_size;
      cl.length = fixed_size(c.type);
      l.fixed_size = static_cast<uint16_t>(l.fixed_size + cl.length);
    } else {
      cl.var_index = l.var_count++;
      if ((c.type == Type::kText || c.type == Type::kBinary) && (c.size == 0 || c.size > 255))
        throw std::runtime_error(t.name + "." + c.name + ": text and binary sizes are 1 to 255");
      cl.length = c.type == Type::kText ? static_cast<uint16_t>(2 * c.size) : c.type == Type::kBinary ? c.size : 0;
    }
    // The three lists grow together: one position in them means the same column, and encode_row
    // passes that position to its callback.
    if (is_long(c.type)) {
      l.long_columns.push_back(i);
      l.long_pages.emplace_back(0);
      l.long_owned.emplace_back();
    }
    l.columns.push_back(cl);
  }
  return l;
}

// The length prefix counts bytes, not characters: "Kod" is written as 6 and then six bytes.
void append_name(std::string& out, const std::string& utf8) {
  std::string bytes = ucs2_bytes(utf16_of(utf8));
  append16(out, static_cast<uint32_t>(bytes.size()));
  out += bytes;
}

void append_column(std::string& out, const Column& c, const ColumnLayout& cl, size_t number) {
  std::string d(25, '\0');
  auto* p = reinterpret_cast<uint8_t*>(d.data());
  p[0] = static_cast<uint8_t>(c.type);
  put32(p + 1, kMagic);
  put16(p + 5, static_cast<uint32_t>(number));
  put16(p + 7, cl.var_index);
  put16(p + 9, static_cast<uint32_t>(number));
  // The bytes from 0x0B are shared: sort order for text and memo, precision and scale for numeric,
  // the id for complex columns. The types exclude each other, so one write never overwrites
  // another.
  if (c.type == Type::kText || c.type == Type::kMemo) put16(p + 0x0B, kGeneralSort);
  if (c.type == Type::kNumeric) {
    p[0x0B] = c.precision;
    p[0x0C] = c.scale;
  }
  // A complex column carries its MSysComplexColumns id and the 0x04 bit,
  // which here does not mean AutoNumber.
  if (c.type == Type::kComplex) put32(p + 0x0B, cl.complex_id);
  bool auto_bit = c.autonumber || c.type == Type::kComplex;
  p[0x0F] = static_cast<uint8_t>((cl.fixed ? 0x01 : 0) | 0x02 | (auto_bit ? 0x04 : 0));
  if ((c.type == Type::kText || c.type == Type::kMemo) && c.compressed) p[0x10] = 0x01;
  put16(p + 0x15, cl.fixed_offset);
  put16(p + 0x17, cl.length);
  out += d;
}

}  // namespace

// All tables get their own indexes before any relationship is resolved, so a relationship may name
// tables in any order. The result keeps the order of the input, since other_table is a position in
// it.
std::vector<TableLayout> plan_layouts(const std::vector<Table>& tables, const std::vector<Relationship>& relationships) {
  std::vector<TableLayout> out;
  for (size_t i = 0; i < tables.size(); ++i) {
    out.push_back(layout_columns(tables[i], i < 2));
    TableLayout& l = out.back();
    for (const Index& ix : tables[i].indexes) {
      std::vector<size_t> cols;
      for (const std::string& n : ix.columns) cols.push_back(position_of(tables[i], n));
      LogicalLayout lg;
      lg.name = ix.name;
      lg.real = real_for(l, cols, ix.name, ix.primary || ix.unique);
      // Several logical indexes can share one physical index, so the flag is added and never
      // cleared.
      l.reals[lg.real].primary |= ix.primary;
      lg.kind = ix.primary ? 1 : 0;
      l.logicals.push_back(lg);
    }
  }
  for (const Relationship& r : relationships) {
    size_t p = table_of(tables, r.parent), c = table_of(tables, r.child);
    if (r.parent_columns.size() != r.child_columns.size())
      throw std::runtime_error(r.name + ": the two sides have different column counts");
    std::vector<size_t> pcols, ccols;
    for (const std::string& n : r.parent_columns) pcols.push_back(position_of(tables[p], n));
    for (const std::string& n : r.child_columns) ccols.push_back(position_of(tables[c], n));
    TableLayout& parent = out[p];
    uint32_t preal = UINT32_MAX;
    for (size_t i = 0; i < parent.reals.size(); ++i)
      if (parent.reals[i].columns == pcols && parent.reals[i].unique) preal = static_cast<uint32_t>(i);
    if (preal == UINT32_MAX) throw std::runtime_error(r.name + ": the parent key has no unique index");
    // Counts the relationships this table is already parent of, which keeps the names apart: the
    // first becomes .rB, the second .rC.
    size_t letters = 0;
    for (const LogicalLayout& lg : parent.logicals) letters += lg.side == 1;
    LogicalLayout pl{".r" + std::string(1, static_cast<char>('B' + letters)), preal, 2, 1, 0, c, r.cascade_delete};
    // In a self-relationship real_for may grow the very list preal refers to, which is harmless
    // because preal is a position and not a pointer.
    LogicalLayout cl{r.name, real_for(out[c], ccols, r.name, false), 2, 2, 0, p, r.cascade_delete};
    // Each side stores the other's position, worked out before either is appended. If a table with
    // two entries relates to itself, the parent side lands at 2 and the child side at 3, hence the
    // extra 1.
    pl.other_index = static_cast<int32_t>(out[c].logicals.size() + (p == c ? 1 : 0));
    cl.other_index = static_cast<int32_t>(parent.logicals.size());
    out[p].logicals.push_back(pl);
    out[c].logicals.push_back(cl);
  }
  return out;
}

// Page numbers, roots and counts have fixed widths, so the length depends only on the columns,
// indexes and names. A call made before the pages are known therefore gives the final size.
std::string tdef_bytes(const TableLayout& l, const std::vector<TableLayout>& all) {
  const Table& t = *l.table;
  std::string b(0x3F, '\0');
  auto* h = reinterpret_cast<uint8_t*>(b.data());
  h[0] = 0x02;
  h[1] = 0x01;
  put32(h + 0x0C, kMagic);
  put32(h + 0x10, static_cast<uint32_t>(l.rows));
  put32(h + 0x14, static_cast<uint32_t>(l.autonumber));
  h[0x18] = 0x01;
  put32(h + 0x1C, static_cast<uint32_t>(l.last_complex_key));
  h[0x28] = l.system ? 0x53 : 0x4E;
  put16(h + 0x29, static_cast<uint32_t>(t.columns.size()));
  put16(h + 0x2B, l.var_count);
  put16(h + 0x2D, static_cast<uint32_t>(t.columns.size()));
  put32(h + 0x2F, static_cast<uint32_t>(l.logicals.size()));
  put32(h + 0x33, static_cast<uint32_t>(l.reals.size()));
  // A row pointer has the page above the low byte and the row in it: page 5, row 1 is 0x501. Rows
  // 0 and 1 of the holder page belong to the table, the next ones to its physical indexes, one
  // each, then two to each long-value column.
  put32(h + 0x37, l.holder_page << 8 | 0);
  put32(h + 0x3B, l.holder_page << 8 | 1);
  // The appends from here on may move the buffer, so h must not be used any more.
  for (const IndexLayout& ix : l.reals) {
    append32(b, 0);
    append32(b, static_cast<uint32_t>(ix.distinct));
    append32(b, 0);
  }
  for (size_t i = 0; i < t.columns.size(); ++i) append_column(b, t.columns[i], l.columns[i], i);
  for (const Column& c : t.columns) append_name(b, c.name);
  for (size_t i = 0; i < l.reals.size(); ++i) {
    const IndexLayout& ix = l.reals[i];
    std::string d(52, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    put32(p, kIndexMagic);
    for (size_t k = 0; k < 10; ++k) {
      // Unused slots hold 0xFFFF, because 0 is a valid column number.
      put16(p + 4 + 3 * k, k < ix.columns.size() ? static_cast<uint32_t>(ix.columns[k]) : 0xFFFF);
      p[6 + 3 * k] = k < ix.columns.size() ? 0x01 : 0x00;
    }
    put32(p + 0x22, l.holder_page << 8 | static_cast<uint32_t>(2 + i));
    put32(p + 0x26, ix.root);
    p[0x2E] = static_cast<uint8_t>(0x80 | (ix.unique ? 0x01 : 0) | (ix.primary ? 0x08 : 0));
    b += d;
  }
  for (size_t i = 0; i < l.logicals.size(); ++i) {
    const LogicalLayout& lg = l.logicals[i];
    std::string d(28, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    put32(p, kMagic);
    put32(p + 4, static_cast<uint32_t>(i));
    put32(p + 8, lg.real);
    p[0x0C] = lg.side;
    put32(p + 0x0D, static_cast<uint32_t>(lg.other_index));
    if (lg.kind == 2) {
      const TableLayout& other = all.at(lg.other_table);
      put32(p + 0x11, other.tdef_pages.empty() ? 0 : other.tdef_pages[0]);
      p[0x16] = lg.cascade_delete ? 0x01 : 0x00;
    }
    p[0x17] = lg.kind;
    b += d;
  }
  // Names follow in the order of the descriptors, which is all that ties them together.
  for (const LogicalLayout& lg : l.logicals) append_name(b, lg.name);
  for (size_t j = 0; j < l.long_columns.size(); ++j) {
    append16(b, static_cast<uint32_t>(l.long_columns[j]));
    // With three physical indexes, the first long-value column gets rows 5 and 6 and the second 7
    // and 8.
    uint32_t row = static_cast<uint32_t>(2 + l.reals.size() + 2 * j);
    append32(b, l.holder_page << 8 | row);
    append32(b, l.holder_page << 8 | (row + 1));
  }
  append16(b, 0xFFFF);
  // The total length is known only now, and the pointer is taken afresh since the buffer has
  // grown.
  put32(reinterpret_cast<uint8_t*>(b.data()) + 8, static_cast<uint32_t>(b.size()));
  return b;
}

// The first page is filled whole, while each later one loses 8 bytes to its header. With 4096-byte
// pages, 8184 bytes take two pages and 8185 take three.
size_t tdef_page_count(size_t bytes) {
  if (bytes <= kPageSize) return 1;
  return 1 + (bytes - kPageSize + (kPageSize - 8) - 1) / (kPageSize - 8);
}

// Builds the column count, the fixed area, the variable data, the offsets, the variable count and
// the null mask, in that order. The row must have a value for every column, as row[i] is not
// checked.
std::string encode_row(const TableLayout& l, const Row& row, const LongValueFn& long_value) {
  const Table& t = *l.table;
  size_t n = t.columns.size();
  std::string out(2 + l.fixed_size, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  put16(p, static_cast<uint32_t>(n));
  std::string mask((n + 7) / 8, '\0');
  // One entry more than there are variable columns: the last holds the end of the data.
  std::vector<uint16_t> offsets(l.var_count + 1, 0);
  size_t long_index = 0;
  for (size_t i = 0; i < n; ++i) {
    const Column& c = t.columns[i];
    const ColumnLayout& cl = l.columns[i];
    const Value& v = row[i];
    bool present = v.kind != Value::kNull;
    // A NULL Boolean and a false one both leave the bit clear and read back alike.
    if (c.type == Type::kBoolean) present = present && v.integer != 0;
    if (present) mask[i / 8] |= static_cast<char>(1u << (i % 8));
    // Counted for NULL values too, or later columns would store into the wrong column's pages.
    size_t this_long = is_long(c.type) ? long_index++ : 0;
    // Recorded even for NULL, whose start then equals the next column's start and so gives length
    // zero.
    if (!cl.fixed) offsets[cl.var_index] = static_cast<uint16_t>(out.size());
    if (!present || c.type == Type::kBoolean) continue;
    // Taken again for each column, because appending variable data may have moved the buffer.
    uint8_t* f = reinterpret_cast<uint8_t*>(out.data()) + 2 + cl.fixed_offset;
    switch (c.type) {
      case Type::kByte: f[0] = static_cast<uint8_t>(v.integer); break;
      case Type::kInteger: put16(f, static_cast<uint32_t>(v.integer)); break;
      case Type::kLong:
      case Type::kComplex: put32(f, static_cast<uint32_t>(v.integer)); break;
      case Type::kBigInt:
      case Type::kCurrency: put64(f, static_cast<uint64_t>(v.integer)); break;
      case Type::kSingle: put32(f, std::bit_cast<uint32_t>(static_cast<float>(v.real))); break;
      case Type::kDouble:
      case Type::kDateTime: put64(f, std::bit_cast<uint64_t>(v.real)); break;
      case Type::kGuid:
        if (v.bytes.size() != 16) throw std::runtime_error(c.name + ": a GUID is 16 bytes");
        std::memcpy(f, v.bytes.data(), 16);
        break;
      case Type::kDateTimeExt: {
        if (v.bytes.size() != 39 || v.bytes[19] != ':')
          throw std::runtime_error(c.name + ": a Date/Time Extended value is 39 characters, days:secondsticks");
        std::memcpy(f, v.bytes.data(), 39);
        // Three bytes after the 39 fill the column's 42.
        std::memcpy(f + 39, ":7", 3);  // with its NUL
        break;
      }
      case Type::kNumeric: {
        // Negating as unsigned also works for the smallest int64_t, which has no positive
        // counterpart. The scale is not applied here.
        uint64_t mag = v.integer < 0 ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
        f[0] = v.integer < 0 ? 0x80 : 0x00;
        put32(f + 9, static_cast<uint32_t>(mag >> 32));
        put32(f + 13, static_cast<uint32_t>(mag));
        break;
      }
      case Type::kText: {
        // Counted in UTF-16 units, so an emoji outside the basic plane uses two.
        if (utf16_of(v.bytes).size() > c.size) throw std::runtime_error(c.name + ": text longer than the column");
        out += jet4_text(v.bytes, c.compressed);
        break;
      }
      case Type::kBinary:
        if (v.bytes.size() > c.size) throw std::runtime_error(c.name + ": binary value longer than the column");
        out += v.bytes;
        break;
      case Type::kMemo:
        out += long_value(this_long, jet4_text(v.bytes, c.compressed && utf16_of(v.bytes).size() <= 1024));
        break;
      case Type::kOle: out += long_value(this_long, v.bytes); break;
      default: break;
    }
  }
  offsets[l.var_count] = static_cast<uint16_t>(out.size());
  // Offsets are written last to first. A row with 4 fixed bytes and one 6-byte text has offsets 6
  // and 12, stored as 12, 6 and then the count 1.
  for (size_t k = l.var_count + 1; k-- > 0;) append16(out, offsets[k]);
  append16(out, l.var_count);
  return out + mask;
}

}  // namespace fixture
