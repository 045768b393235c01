#include "jet/page_release.h"

#include <algorithm>
#include <cstring>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/free_pages.h"
#include "jet/index.h"
#include "jet/journal.h"
#include "jet/long_value.h"
#include "jet/usage_map.h"
#include "jet/wipe.h"

namespace jet {
namespace {

// Tables that may lose every row; whether they do is known after their scan.
bool candidate(const TableDeletion& t) { return deletes_any(t); }

// The usage maps a table definition names.
std::vector<PageRow> maps_of(const TableDef& def) {
  std::vector<PageRow> maps{def.owned_pages, def.free_pages};
  for (const LongValueMaps& lv : def.long_value_maps) {
    maps.push_back(lv.owned);
    maps.push_back(lv.free);
  }
  for (const RealIndex& index : def.real_indexes) maps.push_back(index.usage_map);
  std::erase_if(maps, [](PageRow m) { return m.empty(); });
  return maps;
}

// Writes `value` at `offset` of the definition's logical buffer: the whole
// first page, then each continuation page from byte 8.
void put_tdef_u32(Transaction& tx, const TableDef& def, uint32_t offset, uint32_t value) {
  uint32_t size = tx.format().page_size;
  for (uint32_t i = 0; i < 4; ++i) {
    uint64_t at = uint64_t{offset} + i;
    size_t page = 0;
    if (at >= size) {
      page = 1 + static_cast<size_t>((at - size) / (size - 8));
      at = 8 + (at - size) % (size - 8);
    }
    if (page >= def.pages.size()) damaged(def.page, "a unique-entry count lies past the table definition");
    tx.change(def.pages[page])[at] = static_cast<uint8_t>(value >> (8 * i));
  }
}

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

// What a table's rows hold outside its own data pages, found by one scan.
struct Scan {
  size_t rows = 0;
  bool null_key = false;  // a row has a NULL in one of the deletion's key columns
  uint64_t hash_sum = 0;
  std::vector<uint32_t> pages_with_rows;            // ascending
  std::map<uint32_t, std::vector<uint8_t>> lval;    // long-value rows by page
  std::vector<PageRow> overflow;                    // overflow rows
};

Scan scan_rows(Database& db, const TableDef& def, const std::vector<size_t>& key_columns) {
  Scan s;
  PageCache& cache = db.cache();
  for (RowCursor rows = db.rows(def); rows.next();) {
    RowId id = rows.id();
    ++s.rows;
    s.hash_sum += row_hash(row_key(id));
    if (s.pages_with_rows.empty() || s.pages_with_rows.back() != id.page) s.pages_with_rows.push_back(id.page);
    for (size_t p : key_columns) s.null_key = s.null_key || rows.value(p).is_null();
    if (rows.row_page().number() != id.page)
      for (PageRow r : overflow_rows(cache, id)) s.overflow.push_back(r);
    for (size_t p = 0; p < def.columns.size(); ++p) {
      std::span<const uint8_t> stored;
      if (!def.columns[p].long_value() || !rows.stored_bytes(p, stored) || stored.empty()) continue;
      for (PageRow r : long_value_rows(cache, stored, rows.row_page().number())) s.lval[r.page].push_back(r.row);
    }
  }
  std::sort(s.pages_with_rows.begin(), s.pages_with_rows.end());
  return s;
}

// Whether every live slot of the long-value page holds a row in `claimed`.
bool only_these_rows(const Page& page, const Format& f, std::vector<uint8_t> claimed) {
  if (page.type() != kDataPage || std::memcmp(page.data() + 4, "LVAL", 4) != 0) return false;
  std::sort(claimed.begin(), claimed.end());
  uint16_t count = slot_count(page, f);
  for (uint16_t i = 0; i < count; ++i)
    if (!read_slot(page, f, i, count).deleted() && !std::binary_search(claimed.begin(), claimed.end(), i)) return false;
  return true;
}

// Zeroes one row in place; an overflow row is also flagged deleted.
void zero_row(Transaction& tx, PageRow r, bool flag) {
  Page page = tx.read(r.page);
  Slot slot = read_slot(page, tx.format(), r.row);
  auto bytes = tx.change(r.page);
  std::fill(bytes.begin() + slot.start, bytes.begin() + slot.end, 0);
  if (!flag) return;
  uint16_t entry = static_cast<uint16_t>(slot.raw | row_flag::kDeleted | row_flag::kOverflow);
  std::memcpy(&bytes[tx.format().data_row_table + 2u * r.row], &entry, 2);
}

// Whether the deletion takes every row the scan found: all of them, or the
// rows it names (or its key match counts) are exactly those, none of which
// a NULL key keeps.
bool every_row_goes(const TableDeletion& t, const Scan& s) {
  if (t.all) return true;
  if (s.null_key) return false;
  if (t.key_match) return s.rows == t.key_match->rows && s.hash_sum == t.key_match->hash_sum;
  uint64_t named = 0;
  for (uint64_t key : t.rows) named += row_hash(key);
  return s.rows == t.rows.size() && s.hash_sum == named;
}

}  // namespace

PageRelease::PageRelease(Transaction& tx, const std::map<uint32_t, TableDeletion>& plan) : tx_(tx) {
  Database& db = tx.database();
  PageCache& cache = db.cache();
  in_use_.assign(cache.page_count(), false);
  auto mark = [&](uint32_t p) {
    if (p < in_use_.size()) in_use_[p] = true;
  };
  for (uint32_t p : {0u, 1u, 2u}) mark(p);
  try {
    for (const CatalogObject& o : db.objects()) {
      if ((o.kind != ObjectKind::kTable && o.kind != ObjectKind::kSystemTable) || o.tdef_page == 0) continue;
      auto it = plan.find(o.tdef_page);
      bool released = it != plan.end() && candidate(it->second);
      TableDef def = db.table_def(o);
      for (uint32_t p : def.pages) mark(p);
      for (const RealIndex& index : def.real_indexes) mark(index.root_page);
      for (PageRow map : maps_of(def)) {
        for (uint32_t p : usage_map_storage(cache, map)) mark(p);
        if (!released)
          for (uint32_t p : read_usage_map(cache, map)) mark(p);
      }
    }
  } catch (const Error&) {
    usable_ = false;  // a table that cannot be read might use any page: none is given back
  }
}

bool PageRelease::give_back(const TableDeletion& t) {
  if (!usable_ || !candidate(t)) return false;
  const TableDef& def = t.def;
  // Complex columns keep their values in tables of their own, which the
  // row-by-row deletion takes care of.
  for (const Column& c : def.columns)
    if (c.type_code > 0x10) return false;
  Database& db = tx_.database();
  PageCache& cache = db.cache();
  const Format& f = tx_.format();
  Scan s = scan_rows(db, def, t.null_key_columns);
  if (!every_row_goes(t, s)) return false;
  auto free_able = [&](uint32_t p) { return p < in_use_.size() && !in_use_[p] && free_map_covers(tx_, p); };

  // The table's data pages: those its rows are on, and those of its owned
  // pages that are its data pages without a live row.
  std::vector<uint32_t> data;
  RowCursor owned = db.rows(def);
  for (uint32_t p : owned.data_pages()) {
    bool has_rows = std::binary_search(s.pages_with_rows.begin(), s.pages_with_rows.end(), p);
    if (!has_rows) {
      Page page = cache.page(p);
      if (page.type() != kDataPage || load_u32(page.data() + 4) != def.page) continue;
    }
    if (!free_able(p)) return false;
    data.push_back(p);
  }
  std::sort(data.begin(), data.end());
  data.erase(std::unique(data.begin(), data.end()), data.end());
  auto is_data = [&](uint32_t p) { return std::binary_search(data.begin(), data.end(), p); };

  std::vector<std::vector<uint32_t>> index_pages;
  for (const RealIndex& index : def.real_indexes) {
    std::vector<uint32_t>& pages = index_pages.emplace_back();
    for (IndexScan scan([&](uint32_t n) { return tx_.read(n); }, f, def.page, index.root_page, false); scan.next_page();)
      if (scan.page().number != index.root_page) pages.push_back(scan.page().number);
    for (uint32_t p : pages)
      if (!free_able(p) || is_data(p)) return false;
    std::sort(pages.begin(), pages.end());
  }

  std::vector<uint32_t> lval_freed;
  std::vector<PageRow> in_place;
  for (const auto& [page, rows] : s.lval) {
    if (!is_data(page) && free_able(page) && only_these_rows(cache.page(page), f, rows)) {
      lval_freed.push_back(page);
      continue;
    }
    for (uint8_t r : rows) in_place.push_back({page, r});
  }

  // From here on the table changes.
  std::memset(&tx_.change(def.page)[f.tdef_row_count], 0, 4);
  for (size_t i = 0; i < def.real_indexes.size(); ++i) {
    const RealIndex& index = def.real_indexes[i];
    if (index.count_block_offset != 0) put_tdef_u32(tx_, def, index.count_block_offset, 0);
    IndexPage empty;
    empty.number = index.root_page;
    encode_index_page(empty, f, def.page, tx_.change(index.root_page));
    if (!index.usage_map.empty()) clear_usage_bits(tx_, index.usage_map, index_pages[i]);
  }
  std::vector<uint32_t> all = data;
  all.insert(all.end(), lval_freed.begin(), lval_freed.end());
  std::sort(all.begin(), all.end());
  if (!def.owned_pages.empty()) clear_usage_bits(tx_, def.owned_pages, data);
  if (!def.free_pages.empty()) clear_usage_bits(tx_, def.free_pages, all);
  for (const LongValueMaps& lv : def.long_value_maps) {
    if (!lv.owned.empty()) clear_usage_bits(tx_, lv.owned, lval_freed);
    if (!lv.free.empty()) clear_usage_bits(tx_, lv.free, lval_freed);
  }
  for (const auto& pages : index_pages) all.insert(all.end(), pages.begin(), pages.end());
  for (uint32_t p : all) {
    mark_page_free(tx_, p);
    in_use_[p] = true;  // given back once
  }
  // Rows of the table on pages it does not give back are zeroed where they lie.
  for (PageRow r : s.overflow)
    if (!is_data(r.page)) zero_row(tx_, r, true);
  for (PageRow r : in_place) zero_row(tx_, r, false);

  freed_.insert(freed_.end(), all.begin(), all.end());
  checked_.push_back(def.page);
  return true;
}

void PageRelease::commit() {
  std::sort(freed_.begin(), freed_.end());
  freed_.erase(std::unique(freed_.begin(), freed_.end()), freed_.end());
  Database& db = tx_.database();
  Env* env = db.env();
  uint32_t size = tx_.format().page_size;
  bool listed = false;
  if (env && !freed_.empty()) {
    checked_.push_back(1);
    tx_.before_commit_point([&] {
      WipeList list{size, {}, freed_};
      std::vector<uint8_t> bytes(size);
      for (uint32_t p : checked_) {
        db.file().read(uint64_t{p} * size, bytes);
        list.checks.emplace_back(p, journal_hash(bytes));
      }
      write_wipe_list(*env, db.file_name(), list);
      listed = true;
    });
  }
  tx_.commit();
  if (freed_.empty() || (env && !listed)) return;
  try {
    wipe_pages(db.file(), size, freed_);
    if (env) remove_wipe_list(*env, db.file_name());
  } catch (const Error& e) {
    throw Error(e.number(), "The rows were deleted, but the pages they took in " + db.file_name() +
                                " could not all be cleared yet (" + e.description() +
                                "); the next open of the file finishes that.");
  }
}

}  // namespace jet
