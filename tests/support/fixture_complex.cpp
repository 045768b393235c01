/*
 * Describes the extra tables that complex columns need in an ACE file: MSysComplexColumns, the
 * value templates, and one hidden flat table per complex column. complex_tables returns them in
 * that order, with links that hold positions in the caller's list as it will be once the new
 * tables are appended. After definition pages are reserved, complex_column_rows turns those
 * positions into page numbers. refuse_ace_columns serves the Jet 4 case, where none of these
 * tables are made.
 */
#include "fixture_complex.h"

#include <stdexcept>

namespace fixture {
namespace {

struct TemplateKind {
  const char* name;
  Type type;
  uint16_t size;
};

// The value templates Access creates in every ACE file, then the attachment's.
constexpr TemplateKind kValueTemplates[] = {
    {"MSysComplexType_UnsignedByte", Type::kByte, 0}, {"MSysComplexType_Short", Type::kInteger, 0},
    {"MSysComplexType_Long", Type::kLong, 0},         {"MSysComplexType_IEEESingle", Type::kSingle, 0},
    {"MSysComplexType_IEEEDouble", Type::kDouble, 0}, {"MSysComplexType_GUID", Type::kGuid, 0},
    {"MSysComplexType_Decimal", Type::kNumeric, 0},   {"MSysComplexType_Text", Type::kText, 255},
};
// One past the value templates, here 8, so loops over value types stop before it and the loop that
// creates templates includes it.
constexpr size_t kAttachmentTemplate = std::size(kValueTemplates);

std::vector<Column> attachment_columns() {
  return {{"FileURL", Type::kMemo},     {"FileName", Type::kText, 255},     {"FileType", Type::kText, 255},
          {"FileData", Type::kOle},     {"FileTimeStamp", Type::kDateTime}, {"FileFlags", Type::kLong}};
}

Table template_table(size_t kind) {
  Table t;
  if (kind == kAttachmentTemplate) {
    t.name = "MSysComplexType_Attachment";
    t.columns = attachment_columns();
  } else {
    t.name = kValueTemplates[kind].name;
    t.columns = {{"Value", kValueTemplates[kind].type, kValueTemplates[kind].size}};
  }
  // Templates have a row count of zero; the empty callback only keeps the function object valid.
  t.row = [](uint64_t, Row&) {};
  return t;
}

size_t template_of(const ComplexValues& v) {
  if (v.kind == ComplexKind::kAttachment) return kAttachmentTemplate;
  // The first entry with the same type wins. Types without an entry, such as kBoolean, kCurrency
  // or kDateTime, end in the exception.
  for (size_t k = 0; k < kAttachmentTemplate; ++k)
    if (kValueTemplates[k].type == v.value_type) return k;
  throw std::runtime_error("no multi-value template for this value type");
}

Table flat_table(const Table& owner, const Column& column) {
  const ComplexValues& values = *column.complex;
  Table t;
  t.name = flat_table_name(owner.name, column.name);
  std::string key = "_" + column.name;
  // The owner's key comes first, then the value's own autonumber id. For column Etiketler of table
  // Ürün these are _Etiketler and Ürün_Etiketler.
  t.columns = {{key, Type::kLong}, {owner.name + "_" + column.name, Type::kLong, 0, true}};
  std::string scalar;
  if (values.kind == ComplexKind::kAttachment) {
    for (const Column& c : attachment_columns()) t.columns.push_back(c);
    scalar = "FileName";
  } else {
    t.columns.push_back({"Value", values.value_type, values.value_size});
    scalar = "Value";
  }
  // The key alone may repeat, once for each value of a row, but key and scalar together may not:
  // one row cannot hold the same file name or value twice.
  t.indexes = {{key, {key}},
               {"IdxFKPrimaryScalar", {key, scalar}, false, true},
               {"MSysComplexPKIndex", {t.columns[1].name}, true, true}};
  t.row_count = values.count;
  // The callback captures this shared pointer, not the local reference, so the values live as long
  // as the table does.
  auto source = column.complex;
  size_t width = t.columns.size();
  t.row = [source, width](uint64_t n, Row& row) {
    Row given;
    source->value(n, given);
    // The source leaves out the id, so it gives one field fewer than the table has: 7 against 8
    // for an attachment.
    if (given.size() + 1 != width) throw std::runtime_error("a complex value has the wrong number of fields");
    row[0] = given[0];
    // Ids follow the order of the values and start at 1, which also keeps this primary key in row
    // order.
    row[1] = Value::of(static_cast<int64_t>(n + 1));
    // Fields after the key move one place right to make room for the id.
    for (size_t i = 1; i < given.size(); ++i) row[i + 1] = given[i];
  };
  return t;
}

}  // namespace

std::string flat_table_name(const std::string& table, const std::string& column) {
  // FNV-1a over both names, spread over 128 bits.
  uint64_t h = 0xCBF29CE484222325ull;
  // The separator keeps pairs such as ab, c and a, bc apart. The cast stops bytes above 127 from
  // being sign-extended into the hash.
  for (char c : table + '\x01' + column) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  static const char* digits = "0123456789ABCDEF";
  std::string name = "f_";
  // The second half is computed from the first, so the name depends on the two names alone and is
  // the same on every build.
  uint64_t g = h * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  for (uint64_t part : {h, g})
    for (int i = 15; i >= 0; --i) name.push_back(digits[(part >> (4 * i)) & 0xF]);
  // Prefix, 32 digits and underscore use 35 characters, which leaves 29 for the column name.
  name += "_" + column;
  // At most 64 characters: UTF-8 continuation bytes do not count.
  size_t characters = 0, at = 0;
  for (; at < name.size(); ++at) {
    if ((static_cast<uint8_t>(name[at]) & 0xC0) == 0x80) continue;
    // Stops at the first byte of the 65th character, so the cut never splits a character; a
    // shorter name is kept whole.
    if (characters++ == 64) break;
  }
  return name.substr(0, at);
}

void refuse_ace_columns(const std::vector<Table>& all) {
  for (const Table& t : all)
    for (const Column& c : t.columns)
      if (c.type == Type::kComplex || c.type == Type::kBigInt || c.type == Type::kDateTimeExt)
        throw std::runtime_error(t.name + "." + c.name +
                                 ": complex, Large Number and Date/Time Extended columns need an ACE file");
}

ComplexTables complex_tables(const std::vector<Table>& all) {
  ComplexTables out;
  Table columns{"MSysComplexColumns", {}, {}, 0, {}};
  columns.columns = {{"ColumnName", Type::kText, 255},
                     {"ComplexID", Type::kLong},
                     {"ComplexTypeObjectID", Type::kLong},
                     {"ConceptualTableID", Type::kLong},
                     {"FlatTableID", Type::kLong}};
  columns.indexes = {{"ComplexID", {"ComplexID"}, true, true}};
  out.tables.push_back(std::move(columns));
  out.flags.push_back(kComplexColumnsFlags);
  // MSysComplexColumns takes position all.size(), so the templates start right after it.
  size_t first_template = all.size() + 1;
  for (size_t k = 0; k <= kAttachmentTemplate; ++k) {
    out.tables.push_back(template_table(k));
    out.flags.push_back(kTemplateFlags);
  }
  uint32_t next_id = 1;
  for (size_t t = 0; t < all.size(); ++t)
    for (size_t c = 0; c < all[t].columns.size(); ++c) {
      const Column& column = all[t].columns[c];
      if (column.type != Type::kComplex) continue;
      if (!column.complex)
        throw std::runtime_error(all[t].name + "." + column.name + ": a complex column needs values");
      // The flat table's position is read before it is appended, when the current size is its
      // future place. With 4 tables in `all`, the templates take 5 to 13 and the first flat table
      // 14; a kLong value refers to template 7.
      out.links.push_back({t, c, first_template + template_of(*column.complex), all.size() + out.tables.size(),
                           next_id++});
      out.tables.push_back(flat_table(all[t], column));
      out.flags.push_back(kFlatTableFlags);
    }
  return out;
}

std::vector<Row> complex_column_rows(const std::vector<Table>& all, const std::vector<ComplexLink>& links,
                                     const std::vector<uint32_t>& tdef_pages) {
  std::vector<Row> rows;
  // tdef_pages is indexed by the same positions as the links, so it must cover the extended list,
  // with the first definition page of each table.
  for (const ComplexLink& l : links)
    rows.push_back({Value::text(all[l.owner].columns[l.column].name), Value::of(l.complex_id),
                    Value::of(tdef_pages[l.template_table]), Value::of(tdef_pages[l.owner]),
                    Value::of(tdef_pages[l.flat])});
  return rows;
}

}  // namespace fixture
