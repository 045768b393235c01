#include "jet/table_pages.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/page_runs.h"
#include "jet/referential.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

using page_runs::in_parts;
using page_runs::kMaxThreads;
using page_runs::parts_for;
using page_runs::read_in_runs;

// The overflow rows behind the row at `id` (not the header slot itself).
std::vector<PageRow> overflow_rows(PageCache& cache, RowId id) {
  std::vector<PageRow> hops;
  PageRow at{id.page, static_cast<uint8_t>(id.row)};
  for (int hop = 0; hop < 16; ++hop) {
    Page page = cache.page(at.page);
    Slot slot = read_slot(page, cache.format(), at.row);
    if (!slot.overflow() || slot.end - slot.start < 4) break;
    at = PageRow::from_u32(load_u32(page.data() + slot.start));
    hops.push_back(at);
  }
  return hops;
}

// The pages the table's index maps list, ascending, each once, roots left out.
std::vector<uint32_t> listed_index_pages(Database& db, const TableDef& def);
// Whether the page is an index page (node or leaf) of the table.
bool is_index_page_of(const Page& page, const TableDef& def);

// Threads for a scan that decodes rows (see scan_table()).
constexpr unsigned kDecodingThreads = 4;

// Long values and NULL checks need the rows decoded; fixed key columns do not.
bool decodes_rows(const ScanOptions& o) { return o.long_values || !o.null_key_columns.empty(); }

// The packed key of the row under the cursor; false when a key column is NULL.
bool pack_key(const RowCursor& rows, const std::vector<size_t>& columns, PackedKey& key) {
  key = 0;
  unsigned at = 0;
  for (size_t p : columns) {
    std::span<const uint8_t> stored;
    if (!rows.stored_bytes(p, stored) || at + stored.size() > 8) return false;
    for (uint8_t b : stored) key |= PackedKey{b} << (8 * at++);
  }
  return true;
}

// The `length` (at most 8) bytes at `p` as a little-endian number; the sizes
// of key columns are read with one load.
inline PackedKey little_endian(const uint8_t* p, size_t length) {
  switch (length) {
    case 1: return p[0];
    case 2: return load_u16(p);
    case 4: return load_u32(p);
    case 8: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    default: {
      PackedKey v = 0;
      for (size_t i = 0; i < length; ++i) v |= PackedKey{p[i]} << (8 * i);
      return v;
    }
  }
}

// One thread's part of a scan.
class PartScan {
 public:
  PartScan(PageCache& cache, const TableDef& def, const ScanOptions& o) : cache_(cache), def_(def), o_(o) {
    for (size_t p : o.key_columns) key_columns_.push_back(&def.columns.at(p));
  }

  // From the slot tables alone, and the key columns (fixed-size) read
  // straight from each row's bytes.
  void slots(std::span<const uint32_t> pages, std::atomic<bool>& stop) {
    const Format& f = cache_.format();
    ScanKeys::Hint hint;
    read_in_runs(cache_, pages, [&](const Page& page) {
      if (stop || page.type() != kDataPage || load_u32(page.data() + 4) != def_.page) return;
      uint32_t number = page.number();
      uint16_t count = slot_count(page, f);
      if (count > 256) damaged(number, "a data page has more rows than a row pointer can address");
      s.pages_with_rows.push_back(number);
      for (uint16_t r = 0; r < count; ++r) {
        Slot slot = read_slot(page, f, r, count);
        if (slot.deleted()) continue;
        add_row(RowId{number, r});
        if (key_columns_.empty() && !slot.overflow()) continue;
        // The row's bytes are on this page unless it moved: only then is a
        // page followed (and the run's buffer shared one more time).
        Page moved;
        const Page* at = &page;
        if (slot.overflow()) {
          moved = page;
          slot = follow_overflow(moved, slot);
          at = &moved;
        }
        if (key_columns_.empty()) continue;
        PackedKey key = 0;
        bool present = fixed_key(*at, slot, key);
        if (present && o_.keep_keys) keys.push_back(key);
        if (o_.among && (!present || !o_.among->holds(key, hint))) {
          ++s.unmatched;
          s.key_of_none = s.key_of_none || present;
          stop = true;
          return;
        }
      }
    });
  }

  // By decoding each row as far as the options need.
  void rows(std::span<const uint32_t> pages, std::atomic<bool>& stop) {
    ScanKeys::Hint hint;
    for (RowCursor rows(cache_, def_, pages); rows.next();) {
      RowId id = rows.id();
      add_row(id);
      if (s.pages_with_rows.empty() || s.pages_with_rows.back() != id.page) s.pages_with_rows.push_back(id.page);
      for (size_t p : o_.null_key_columns) s.null_key = s.null_key || rows.value(p).is_null();
      if (rows.row_page().number() != id.page)
        for (PageRow r : overflow_rows(cache_, id)) s.overflow.push_back(r);
      if (o_.long_values) long_values_of(rows);
      if (o_.key_columns.empty()) continue;
      PackedKey key = 0;
      bool present = pack_key(rows, o_.key_columns, key);
      if (present && o_.keep_keys) keys.push_back(key);
      if (o_.among && (!present || !o_.among->holds(key, hint))) {
        ++s.unmatched;
        s.key_of_none = s.key_of_none || present;
        stop = true;
      }
      if (stop) return;
    }
  }

  TableScan s;
  std::vector<PackedKey> keys;  // with keep_keys, in the order of the rows

 private:
  void add_row(RowId id) {
    ++s.rows;
    s.hash_sum += row_hash(row_key(id));
  }
  void long_values_of(RowCursor& rows) {
    for (size_t p = 0; p < def_.columns.size(); ++p) {
      std::span<const uint8_t> stored;
      if (!def_.columns[p].long_value() || !rows.stored_bytes(p, stored) || stored.empty()) continue;
      for (PageRow r : long_value_rows(cache_, stored, rows.row_page().number())) s.lval[r.page].push_back(r.row);
    }
  }

  // Follows the overflow pointers from the header slot of `at`, as a row
  // cursor does, to the slot that holds the row's bytes; `at` ends on its
  // page, and every row passed is one to zero with the row.
  Slot follow_overflow(Page& at, Slot slot) {
    const Format& f = cache_.format();
    for (int hop = 0; slot.overflow(); ++hop) {
      if (hop == 16) damaged(at.number(), "overflow rows point in a loop");
      if (slot.end - slot.start < 4) damaged(at.number(), "an overflow pointer is cut off");
      PageRow target = PageRow::from_u32(load_u32(at.data() + slot.start));
      at = cache_.page(target.page);
      if (at.type() != kDataPage || load_u32(at.data() + 4) != def_.page || target.row >= slot_count(at, f))
        damaged(target.page, "an overflow pointer leads to a row that does not exist");
      slot = read_slot(at, f, target.row);
      s.overflow.push_back(target);
    }
    return slot;
  }

  // The packed key of the row in `slot` of `page`, its fixed columns read as
  // a row cursor reads them; false when a key column is NULL.
  bool fixed_key(const Page& page, Slot slot, PackedKey& key) const {
    const bool jet4 = cache_.format().jet4();
    Bytes row(page.bytes().subspan(slot.start, slot.end - slot.start), page.number());
    const size_t prefix = jet4 ? 2 : 1;
    const uint32_t columns = jet4 ? row.u16(0, "a row is empty") : row.u8(0, "a row is empty");
    const size_t mask_length = (columns + 7u) / 8u;
    row.need(prefix, mask_length, "a row is shorter than its null mask");
    const uint8_t* mask = row.data() + row.size() - mask_length;
    const size_t fixed_end = row.size() - mask_length;
    key = 0;
    unsigned at = 0;
    for (const Column* c : key_columns_) {
      if (c->number >= columns || !(mask[c->number / 8] & (1u << (c->number % 8)))) return false;
      const size_t from = prefix + size_t{c->fixed_offset};
      if (from > fixed_end || c->length > fixed_end - from) damaged(page.number(), "a fixed column lies outside its row");
      // Its bytes, little-endian, go above those of the columns before it;
      // the key holds eight bytes at most.
      const size_t length = std::min<size_t>(c->length, 8 - at);
      if (length != 0) key |= little_endian(row.data() + from, length) << (8 * at);
      at += static_cast<unsigned>(length);
    }
    return true;
  }

  PageCache& cache_;
  const TableDef& def_;
  const ScanOptions& o_;
  std::vector<const Column*> key_columns_;
};

// The parts' findings as one scan of the whole table.
TableScan merged(std::vector<TableScan>& parts) {
  TableScan all = std::move(parts[0]);
  size_t pages = 0;
  for (const TableScan& s : parts) pages += s.pages_with_rows.size();
  all.pages_with_rows.reserve(pages);
  for (size_t k = 1; k < parts.size(); ++k) {
    TableScan& s = parts[k];
    all.rows += s.rows;
    all.hash_sum += s.hash_sum;
    all.null_key = all.null_key || s.null_key;
    all.unmatched += s.unmatched;
    all.key_of_none = all.key_of_none || s.key_of_none;
    all.pages_with_rows.insert(all.pages_with_rows.end(), s.pages_with_rows.begin(), s.pages_with_rows.end());
    for (auto& [page, rows] : s.lval) {
      std::vector<uint8_t>& to = all.lval[page];
      to.insert(to.end(), rows.begin(), rows.end());
    }
    all.overflow.insert(all.overflow.end(), s.overflow.begin(), s.overflow.end());
    all.keys.take(std::move(s.keys));
  }
  if (!std::is_sorted(all.pages_with_rows.begin(), all.pages_with_rows.end()))
    std::sort(all.pages_with_rows.begin(), all.pages_with_rows.end());
  all.pages_with_rows.erase(std::unique(all.pages_with_rows.begin(), all.pages_with_rows.end()), all.pages_with_rows.end());
  all.keys.finish();
  return all;
}

}  // namespace

ScanOptions release_options(const TableDef& def) {
  ScanOptions o;
  o.index_pages = true;
  o.long_values = std::any_of(def.columns.begin(), def.columns.end(), [](const Column& c) { return c.long_value(); });
  return o;
}

bool packable_key(const TableDef& def, const std::vector<size_t>& positions) {
  size_t bytes = 0;
  for (size_t p : positions) {
    if (p >= def.columns.size()) return false;
    const Column& c = def.columns[p];
    size_t size = 0;
    switch (c.type()) {
      case ColumnType::kByte: size = 1; break;
      case ColumnType::kInteger: size = 2; break;
      case ColumnType::kLong: size = 4; break;
      case ColumnType::kCurrency:
      case ColumnType::kBigInt: size = 8; break;
      default: return false;  // floating point (where -0 and 0 differ in bytes), text and the rest
    }
    if (!c.fixed() || c.calculated() || c.length != size) return false;
    bytes += size;
  }
  return !positions.empty() && bytes <= 8;
}

TableScan scan_table(Database& db, const TableDef& def, std::span<const uint32_t> candidates,
                     const ScanOptions& options) {
  // The index pages are read by the same threads, each after its data
  // pages. What fails there is left for index_pages_of() to report, where
  // and when it would have without this read.
  std::vector<uint32_t> listed;
  bool index_read = options.index_pages;
  if (index_read) {
    try {
      listed = listed_index_pages(db, def);
    } catch (const Error&) {
      index_read = false;
    }
  }
  // Rows decoded follow their long values through each thread's own cache,
  // so that a long-value page several parts share is read once by each:
  // such a scan keeps to fewer threads.
  const size_t count = parts_for(candidates.size() + listed.size(), decodes_rows(options) ? kDecodingThreads : kMaxThreads);
  std::atomic<bool> stop = false;
  std::atomic<bool> index_failed = false;
  std::vector<TableScan> found(count);
  std::vector<std::vector<uint32_t>> index_found(count);
  in_parts(db, candidates, count, [&](size_t k, PageCache& cache, std::span<const uint32_t> pages) {
    PartScan part(cache, def, options);
    if (decodes_rows(options))
      part.rows(pages, stop);
    else
      part.slots(pages, stop);
    part.s.keys.add_run(std::move(part.keys));  // sorted on the part's thread
    found[k] = std::move(part.s);
    if (!index_read || stop) return;
    const size_t first = listed.size() * k / count, end = listed.size() * (k + 1) / count;
    try {
      read_in_runs(cache, std::span<const uint32_t>(listed).subspan(first, end - first), [&](const Page& page) {
        if (is_index_page_of(page, def)) index_found[k].push_back(page.number());
      });
    } catch (const Error&) {
      index_failed = true;
    }
  });
  TableScan all = merged(found);
  if (index_read && !stop && !index_failed) {
    std::vector<uint32_t>& pages = all.index_pages.emplace();
    for (const std::vector<uint32_t>& part : index_found) pages.insert(pages.end(), part.begin(), part.end());
  }
  return all;
}

std::vector<uint32_t> index_pages_of(Database& db, const TableDef& def) {
  std::vector<uint32_t> listed = listed_index_pages(db, def);
  const size_t count = parts_for(listed.size());
  std::vector<std::vector<uint32_t>> found(count);
  in_parts(db, listed, count, [&](size_t k, PageCache& cache, std::span<const uint32_t> pages) {
    read_in_runs(cache, pages, [&](const Page& page) {
      if (is_index_page_of(page, def)) found[k].push_back(page.number());
    });
  });
  std::vector<uint32_t> out;
  for (const std::vector<uint32_t>& part : found) out.insert(out.end(), part.begin(), part.end());
  return out;
}

namespace {

std::vector<uint32_t> listed_index_pages(Database& db, const TableDef& def) {
  std::vector<uint32_t> listed, roots;
  for (const RealIndex& index : def.real_indexes) {
    roots.push_back(index.root_page);
    if (!index.usage_map.empty())
      for (uint32_t p : read_usage_map(db.cache(), index.usage_map)) listed.push_back(p);
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  std::erase_if(listed, [&](uint32_t p) { return std::count(roots.begin(), roots.end(), p) != 0; });
  return listed;
}

bool is_index_page_of(const Page& page, const TableDef& def) {
  return (page.type() == 0x03 || page.type() == 0x04) && load_u32(page.data() + 4) == def.page;
}

}  // namespace

void read_pages(Database& db, std::span<const uint32_t> pages, const std::function<void(const Page&)>& visit) {
  read_in_runs(db.cache(), pages, visit);
}

bool only_these_rows(const Page& page, const Format& f, std::vector<uint8_t> claimed) {
  if (!is_long_value_page(page)) return false;
  std::sort(claimed.begin(), claimed.end());
  uint16_t count = slot_count(page, f);
  for (uint16_t i = 0; i < count; ++i)
    if (!read_slot(page, f, i, count).deleted() && !std::binary_search(claimed.begin(), claimed.end(), i)) return false;
  return true;
}

}  // namespace jet
