/*
 * Turns a Database description into a file by planning every table first and then streaming rows
 * through it. Writer puts system, user and hidden tables in one list; layouts_, flags_ and
 * data_pages_ use the same positions. Definition pages are reserved before any row is written,
 * because catalog rows hold their numbers. Rows then fill data and long-value pages and feed the
 * index writers. Index roots, usage maps and definitions follow once the rows are complete, and
 * the header is written last.
 */
#include "fixture_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "fixture_complex.h"
#include "fixture_encode.h"
#include "fixture_layout.h"
#include "fixture_pages.h"
#include "fixture_tdef.h"

namespace fixture {
namespace {

constexpr int32_t kTopContainer = 0x0F000000;
constexpr int32_t kTablesContainer = 0x0F000001;
constexpr int32_t kDatabasesContainer = 0x0F000002;
constexpr int32_t kRelationshipsContainer = 0x0F000003;
constexpr uint32_t kSystemObject = 0x80000000;
// The largest value, in bytes, kept inside the row; a value of 65 bytes already goes to a page of
// its column.
constexpr size_t kInlineLongValue = 64;
// What one chain page can carry: the page less its 14-byte header, the row's 2-byte entry and the
// 4-byte pointer to the next chunk. With 4096-byte pages that is 4076 bytes.
constexpr size_t kChainChunk = kPageSize - 14 - 2 - 4;
constexpr double kCreated = 45000.5;  // 2023-03-15 12:00, also the password mask

Table catalog_table() {
  Table t{"MSysObjects", {}, {}, 0, {}};
  t.columns = {{"Id", Type::kLong},           {"ParentId", Type::kLong},   {"Name", Type::kText, 128},
               {"Owner", Type::kBinary, 255}, {"Type", Type::kInteger},    {"DateCreate", Type::kDateTime},
               {"DateUpdate", Type::kDateTime}, {"Flags", Type::kLong},    {"Connect", Type::kMemo},
               {"Database", Type::kMemo},     {"ForeignName", Type::kText, 128}, {"LvProp", Type::kOle}};
  return t;
}

Table relationships_table() {
  Table t{"MSysRelationships", {}, {}, 0, {}};
  t.columns = {{"ccolumn", Type::kLong},          {"grbit", Type::kLong},
               {"icolumn", Type::kLong},          {"szColumn", Type::kText, 64},
               {"szObject", Type::kText, 64},     {"szReferencedColumn", Type::kText, 64},
               {"szReferencedObject", Type::kText, 64}, {"szRelationship", Type::kText, 64}};
  return t;
}

// Rows of a small table held whole (the two system tables).
void hold_rows(Table& t, std::shared_ptr<std::vector<Row>> rows) {
  // The table was declared with no rows, so this has to run before add_rows reads the count. The
  // callback shares ownership of the rows and keeps them alive.
  t.row_count = rows->size();
  t.row = [rows](uint64_t n, Row& out) { out = (*rows)[n]; };
}

Row catalog_row(int32_t id, int32_t parent, const std::string& name, int16_t type, uint32_t flags) {
  // Positions follow the columns of catalog_table. Owner, Connect, Database, ForeignName and
  // LvProp are not set and stay NULL.
  Row r(12);
  r[0] = Value::of(id);
  r[1] = Value::of(parent);
  r[2] = Value::text(name);
  r[4] = Value::of(type);
  r[5] = r[6] = Value::real_of(kCreated);
  // The column is a signed long, so the cast keeps the bits: 0x80000000 is stored as a negative
  // number.
  r[7] = Value::of(static_cast<int32_t>(flags));
  return r;
}

// Good for one run, which extends the table list and closes the file. It keeps a reference to the
// description, which must outlive it.
class Writer {
 public:
  Writer(const Database& db, const std::filesystem::path& path) : db_(db), file_(path) {}

  BuildResult run() {
    // The order is relied on later: fill_system_tables expects these two at positions 0 and 1, and
    // add_rows expects the user tables from 2 on.
    tables_.push_back(catalog_table());
    tables_.push_back(relationships_table());
    for (const Table& t : db_.tables) tables_.push_back(t);
    flags_.assign(tables_.size(), 0);
    flags_[0] = flags_[1] = kSystemObject;
    if (db_.format != FileFormat::kJet4) {
      // Called before anything is appended, because the links it returns count positions from the
      // current end of the list. The first table it returns is MSysComplexColumns, hence the
      // position saved next.
      ComplexTables extra = complex_tables(tables_);
      complex_columns_ = tables_.size();
      for (size_t i = 0; i < extra.tables.size(); ++i) {
        tables_.push_back(std::move(extra.tables[i]));
        flags_.push_back(extra.flags[i]);
      }
      links_ = std::move(extra.links);
    } else {
      refuse_ace_columns(tables_);
    }
    layouts_ = plan_layouts(tables_, db_.relationships);
    for (const ComplexLink& link : links_) layouts_[link.owner].columns[link.column].complex_id = link.complex_id;
    // Has to come before fill_system_tables, which uses the first definition page of each table as
    // its object id.
    reserve_pages();
    fill_system_tables();
    add_rows();
    for (size_t i = 0; i < tables_.size(); ++i) finish_table(tables_[i], layouts_[i]);
    // Made after the last finish_table, since index trees and usage maps can still take pages
    // until then.
    std::string global = global_map_row(file_, db_.reference_maps);
    RowPage page1(1);
    page1.start(1);
    page1.add(global);
    page1.flush(file_);
    write_header();
    BuildResult result{file_.count(), uint64_t{file_.count()} * kPageSize};
    file_.close();
    return result;
  }

 private:
  void reserve_pages() {
    // The first two allocations must be pages 0 and 1, the numbers that write_header and run()
    // write to.
    file_.allocate();  // header
    file_.allocate();  // global usage map
    for (TableLayout& l : layouts_) {
      // Only the length matters here, as roots and counts are not known yet. It must be the same
      // when write_tdef encodes the definition again, because that fills just the pages reserved
      // now.
      size_t pages = tdef_page_count(tdef_bytes(l, layouts_).size());
      for (size_t k = 0; k < pages; ++k) l.tdef_pages.push_back(file_.allocate());
      l.holder_page = file_.allocate();
    }
  }

  void fill_system_tables() {
    auto objects = std::make_shared<std::vector<Row>>();
    objects->push_back(catalog_row(kTablesContainer, kTopContainer, "Tables", 3, 0));
    objects->push_back(catalog_row(kDatabasesContainer, kTopContainer, "Databases", 3, 0));
    objects->push_back(catalog_row(kRelationshipsContainer, kTopContainer, "Relationships", 3, 0));
    for (size_t i = 0; i < tables_.size(); ++i)
      objects->push_back(catalog_row(static_cast<int32_t>(layouts_[i].tdef_pages[0]), kTablesContainer,
                                     tables_[i].name, 1, flags_[i]));
    auto relations = std::make_shared<std::vector<Row>>();
    // Relationships have no page to take an id from, so they are numbered from 0x0F000103 upwards.
    int32_t next_id = kRelationshipsContainer + 0x100;
    for (const Relationship& r : db_.relationships) {
      objects->push_back(catalog_row(next_id++, kRelationshipsContainer, r.name, 8, 0));
      // One row per column pair: a two-column relationship gives two rows, both with ccolumn 2,
      // and with icolumn 0 and 1.
      for (size_t c = 0; c < r.child_columns.size(); ++c)
        relations->push_back({Value::of(static_cast<int64_t>(r.child_columns.size())),
                              Value::of(r.cascade_delete ? 0x1000 : 0), Value::of(static_cast<int64_t>(c)),
                              Value::text(r.child_columns[c]), Value::text(r.child), Value::text(r.parent_columns[c]),
                              Value::text(r.parent), Value::text(r.name)});
    }
    hold_rows(tables_[0], objects);
    hold_rows(tables_[1], relations);
    // Zero can mark a file without complex tables because position 0 always belongs to
    // MSysObjects.
    if (complex_columns_ != 0) {
      std::vector<uint32_t> pages;
      for (const TableLayout& l : layouts_) pages.push_back(l.tdef_pages[0]);
      hold_rows(tables_[complex_columns_],
                std::make_shared<std::vector<Row>>(complex_column_rows(tables_, links_, pages)));
    }
  }

  // Stores one long value and returns the 12-byte header that goes into the row, followed by the
  // data itself when it is short. The top two bits of the length word tell the form: 0x80000000
  // inline, 0x40000000 a single row on another page, neither for a chain.
  std::string long_value(TableLayout& l, size_t column, const std::string& data) {
    std::string header;
    if (data.size() <= kInlineLongValue) {
      append32(header, static_cast<uint32_t>(data.size()) | 0x80000000u);
      append32(header, 0);
      append32(header, 0);
      return header + data;
    }
    // A larger length would run into the two form bits.
    if (data.size() >= (1u << 30)) throw std::runtime_error("a long value of 1 GB or more");
    RowPage& page = l.long_pages.at(column);
    if (data.size() <= kMaxRowLength) {
      // Values of one column share a page until one does not fit. The full page is written before
      // the buffer moves on, and the new one is recorded for the column's usage map.
      if (!page.fits(data.size())) {
        page.flush(file_);
        page.start(file_.allocate());
        l.long_owned.at(column).add(page.number());
      }
      uint8_t row = page.add(data);
      append32(header, static_cast<uint32_t>(data.size()) | 0x40000000u);
      // A row pointer has the page in the upper 24 bits and the row in the low 8: page 300, row 2
      // is 76802.
      append32(header, page.number() << 8 | row);
      append32(header, 0);
      return header;
    }
    // A chain: one chunk a page, each row led by the pointer to the next.
    size_t chunks = (data.size() + kChainChunk - 1) / kChainChunk;
    // All pages are allocated before any is written, since each chunk holds the number of the page
    // after it.
    std::vector<uint32_t> pages;
    for (size_t k = 0; k < chunks; ++k) {
      pages.push_back(file_.allocate());
      l.long_owned.at(column).add(pages.back());
    }
    for (size_t k = 0; k < chunks; ++k) {
      std::string row;
      // Each chunk is row 0 of its page, so the shifted page number is the whole pointer; zero
      // ends the chain.
      append32(row, k + 1 < chunks ? pages[k + 1] << 8 : 0);
      // The last chunk takes what is left: with 4076-byte chunks, 6000 bytes split into 4076 and
      // 1924.
      row += data.substr(k * kChainChunk, kChainChunk);
      RowPage chunk(0);
      chunk.start(pages[k]);
      chunk.add(row);
      chunk.flush(file_);
    }
    append32(header, static_cast<uint32_t>(data.size()));
    append32(header, pages[0] << 8);
    append32(header, 0);
    return header;
  }

  // Every table's rows, one table after another or (for the user tables)
  // in turns; each table fills its own current data page.
  void add_rows() {
    data_pages_.clear();
    for (size_t i = 0; i < tables_.size(); ++i) {
      data_pages_.emplace_back(layouts_[i].tdef_pages[0]);
      start_rows(tables_[i], layouts_[i]);
    }
    auto add = [this](size_t i, uint64_t n) { add_row(tables_[i], layouts_[i], data_pages_[i], n); };
    if (db_.rows_in_turns) {
      // The two system tables are still added whole and first; only the tables from position 2 on,
      // hidden ones included, take turns.
      for (size_t i = 0; i < 2; ++i)
        for (uint64_t n = 0; n < tables_[i].row_count; ++n) add(i, n);
      std::vector<uint64_t> counts;
      for (size_t i = 2; i < tables_.size(); ++i) counts.push_back(tables_[i].row_count);
      in_turns(counts, [&](size_t i, uint64_t n) { add(i + 2, n); });
    } else {
      for (size_t i = 0; i < tables_.size(); ++i)
        for (uint64_t n = 0; n < tables_[i].row_count; ++n) add(i, n);
    }
    for (size_t i = 0; i < tables_.size(); ++i) {
      // The last page of a table is usually only part full, so nothing else has written it yet.
      data_pages_[i].flush(file_);
      layouts_[i].rows = tables_[i].row_count;
    }
  }

  void start_rows(const Table& t, TableLayout& l) {
    // Index entries are sorted in memory for up to 200000 rows, or at any size when the table says
    // its keys are out of order. A larger table without that mark must deliver its keys in index
    // order.
    for (IndexLayout& ix : l.reals)
      ix.writer = std::make_unique<IndexWriter>(file_, l.tdef_pages[0], t.row_count <= 200000 || !t.keys_in_row_order, ix.unique, ix.name);
  }

  void add_row(const Table& t, TableLayout& l, RowPage& data, uint64_t n) {
    // Resets the reused row to NULLs, so a callback may leave columns unset. It may also replace
    // the whole vector, which is why the size is checked after the call.
    row_.assign(t.columns.size(), Value{});
    t.row(n, row_);
    const Row& row = row_;
    if (row.size() != t.columns.size()) throw std::runtime_error(t.name + ": a row has the wrong number of values");
    // Encoding can itself write long-value pages: the callback stores the data and hands back what
    // the row keeps in its place.
    std::string bytes = encode_row(l, row, [&](size_t c, const std::string& d) { return long_value(l, c, d); });
    if (bytes.size() > kMaxRowLength) throw std::runtime_error(t.name + ": a row does not fit in a page");
    if (!data.fits(bytes.size())) {
      data.flush(file_);
      data.start(file_.allocate());
      l.owned.add(data.number());
    }
    uint8_t slot = data.add(bytes);
    for (IndexLayout& ix : l.reals) {
      // Column keys are joined in index order, so an earlier column decides before a later one.
      // Page and slot come from the add above, which must therefore precede this loop.
      std::string key;
      for (size_t c : ix.columns) key += index_key(t.columns[c].type, row[c]);
      ix.writer->add(std::move(key), data.number(), slot);
    }
    for (size_t c = 0; c < t.columns.size(); ++c)
      if (row[c].kind == Value::kInteger) {
        // NULLs do not get here, and the counters end at the largest value written, whatever the
        // row order.
        if (t.columns[c].autonumber) l.autonumber = std::max(l.autonumber, row[c].integer);
        if (t.columns[c].type == Type::kComplex) l.last_complex_key = std::max(l.last_complex_key, row[c].integer);
      }
  }

  void finish_table(const Table&, TableLayout& l) {
    for (RowPage& p : l.long_pages) p.flush(file_);
    for (IndexLayout& ix : l.reals) {
      // Finishing comes before the maps below, which need the complete set of pages of each index.
      ix.root = ix.writer->finish();
      ix.distinct = ix.writer->distinct_keys();
    }
    // Inline maps unless they would not all fit on the holder page together.
    auto maps = [&](bool ref) {
      // Row order on the holder page is fixed: owned pages, an empty set, one row per index, then
      // an owned and an empty set per long_owned entry.
      PageSet none;
      std::vector<std::string> rows{usage_map_row(file_, l.owned, ref), usage_map_row(file_, none, ref)};
      for (IndexLayout& ix : l.reals) rows.push_back(usage_map_row(file_, ix.writer->pages(), ref));
      for (const PageSet& s : l.long_owned) {
        rows.push_back(usage_map_row(file_, s, ref));
        rows.push_back(usage_map_row(file_, none, ref));
      }
      return rows;
    };
    std::vector<std::string> rows = maps(db_.reference_maps);
    size_t total = 0;
    for (const std::string& r : rows) total += r.size() + 2;
    // Each row costs its size and 2 bytes beside the 14-byte page header. If the sum is too large,
    // all maps are made again as references, not just the largest.
    if (total > kPageSize - 14) rows = maps(true);
    RowPage holder(l.tdef_pages[0]);
    holder.start(l.holder_page);
    for (const std::string& r : rows) holder.add(r);
    holder.flush(file_);
    write_tdef(l);
  }

  void write_tdef(const TableLayout& l) {
    std::string bytes = tdef_bytes(l, layouts_);
    size_t at = 0;
    for (size_t k = 0; k < l.tdef_pages.size(); ++k) {
      PageBuf page{};
      // The encoded definition already has room for the first page's 8 header bytes, which are
      // overwritten below; later pages must leave that room themselves. With 4096-byte pages, 5000
      // bytes split into 4096 and 904.
      size_t from = k == 0 ? 0 : 8;
      size_t take = std::min(bytes.size() - at, kPageSize - from);
      std::memcpy(page.data() + from, bytes.data() + at, take);
      at += take;
      page[0] = 0x02;
      page[1] = 0x01;
      put16(page.data() + 2, static_cast<uint32_t>(kPageSize - from - take));
      // Links the pages in the order they were reserved; zero marks the last.
      put32(page.data() + 4, k + 1 < l.tdef_pages.size() ? l.tdef_pages[k + 1] : 0);
      file_.write(l.tdef_pages[k], page);
    }
  }

  void write_header() {
    PageBuf page{};
    page[1] = 0x01;
    bool ace = db_.format != FileFormat::kJet4;
    // Sixteen bytes are the 15 characters and the terminating zero.
    std::memcpy(page.data() + 4, ace ? "Standard ACE DB" : "Standard Jet DB", 16);
    page[0x14] = static_cast<uint8_t>(db_.format);
    put16(page.data() + 0x3A, 1033);
    put16(page.data() + 0x3C, 1252);
    double created = kCreated;
    // The cast drops the half day, leaving 45000, or 0xAFC8, so the loop repeats the bytes C8 AF
    // 00 00 ten times.
    uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(created));
    for (size_t i = 0; i < 40; ++i) page[0x42 + i] = static_cast<uint8_t>(mask >> (8 * (i % 4)));
    put16(page.data() + 0x6E, 1033);
    uint64_t bits;
    std::memcpy(&bits, &created, 8);
    put64(page.data() + 0x72, bits);
    static const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // Comes after all the fields from 0x3A on, because it encrypts bytes 0x18 to 0x97 in place.
    // The format name and version byte lie before that range and stay readable.
    rc4(key, std::span<uint8_t>(page.data() + 0x18, 128));
    file_.write(0, page);
  }

  const Database& db_;
  PageFile file_;
  std::vector<Table> tables_;
  std::vector<TableLayout> layouts_;
  std::vector<RowPage> data_pages_;  // each table's data page being filled
  Row row_;
  std::vector<uint32_t> flags_;     // catalog flags of each table
  size_t complex_columns_ = 0;      // position of MSysComplexColumns; 0 in a Jet 4 file
  std::vector<ComplexLink> links_;
};

}  // namespace

BuildResult build(const Database& db, const std::filesystem::path& path) {
  try {
    // The temporary Writer is destroyed before the handler runs, so its PageFile is gone by the
    // time the path is removed.
    return Writer(db, path).run();
  } catch (...) {
    // The error_code form does not throw, so a failed removal cannot replace the original
    // exception.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // no half-written file is left to be mistaken for a database
    throw;
  }
}

}  // namespace fixture
