#include "jet/page_release.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "jet/bytes.h"
#include "jet/complex_rows.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/free_map_extend.h"
#include "jet/free_pages.h"
#include "jet/index.h"
#include "jet/journal.h"
#include "jet/long_value.h"
#include "jet/table_pages.h"
#include "jet/usage_map.h"
#include "jet/wipe.h"

namespace jet {
namespace {

// Tables that may lose every row; whether they do is known after their scan.
bool candidate(const TableDeletion& t) { return deletes_any(t); }

// Whether the engine knows how the column's values are stored, so that every
// page a row's bytes lie on is found. Complex columns are known: their values
// are rows of their flat tables, which go with the table.
bool known_storage(const Column& c) { return std::string_view(type_name(c.type_code)) != "unknown"; }

// The flat tables of a table that may lose every row, when each is that
// table's alone and no relationship empties it on its own.
std::optional<std::vector<TableDeletion>> whole_flats(Database& db, const TableDeletion& t,
                                                      const std::map<uint32_t, TableDeletion>& plan) {
  std::vector<FlatLink> links = flat_links(db, t.def);
  if (links.empty()) return std::nullopt;
  auto flats = flat_tables_going_whole(db, links);
  if (!flats) return std::nullopt;
  for (const TableDeletion& f : *flats)
    if (plan.count(f.def.page)) return std::nullopt;
  return flats;
}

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

// Looks pages up in an ascending list, each search going on from where the
// last one ended (the pages come ascending as a rule); a page lower than the
// last searches the whole list.
class AscendingSearch {
 public:
  explicit AscendingSearch(const std::vector<uint32_t>& list) : list_(list), next_(list.begin()) {}
  bool holds(uint32_t page) {
    if (page < last_) next_ = std::lower_bound(list_.begin(), list_.end(), page);
    last_ = page;
    while (next_ != list_.end() && *next_ < page) ++next_;
    return next_ != list_.end() && *next_ == page;
  }

 private:
  const std::vector<uint32_t>& list_;
  std::vector<uint32_t>::const_iterator next_;
  uint32_t last_ = 0;
};

// Whether the deletion takes every row the scan found: all of them, or the
// rows it names (or its key match counts) are exactly those, none of which
// a NULL key keeps.
bool every_row_goes(const TableDeletion& t, const TableScan& s) {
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
    for (uint32_t p : usage_map_storage(cache, PageRow{kFreeMapPage, 0})) mark(p);  // page 1's bitmap pages
    std::vector<uint32_t> flats;  // the flat tables that may go with their owners
    for (const auto& [page, t] : plan) {
      if (!candidate(t)) continue;
      auto whole = whole_flats(db, t, plan);
      if (!whole) continue;
      for (const TableDeletion& f : *whole) flats.push_back(f.def.page);
      whole_flats_[page] = std::move(*whole);
    }
    for (const CatalogObject& o : db.objects()) {
      if ((o.kind != ObjectKind::kTable && o.kind != ObjectKind::kSystemTable) || o.tdef_page == 0) continue;
      auto it = plan.find(o.tdef_page);
      bool released = (it != plan.end() && candidate(it->second)) ||
                      std::count(flats.begin(), flats.end(), o.tdef_page) != 0;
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
  // The table and the flat tables of its complex columns go together, or
  // none of them gives its pages back.
  std::vector<const TableDeletion*> group{&t};
  if (auto flats = whole_flats_.find(t.def.page); flats != whole_flats_.end())
    for (const TableDeletion& f : flats->second) group.push_back(&f);
  for (const TableDeletion* member : group)
    for (const Column& c : member->def.columns) {
      if (!known_storage(c)) return false;
      if (c.type() == ColumnType::kComplex && !whole_flats_.count(member->def.page)) return false;
    }
  std::vector<Pages> pages;
  for (const TableDeletion* member : group) {
    auto p = pages_to_give_back(*member);
    if (!p) return false;
    pages.push_back(std::move(*p));
  }
  std::vector<std::pair<uint32_t, size_t>> freed = given_back_in_order(pages);
  if (!disjoint(pages, freed)) return false;
  // Page 1's map must have a bit for every page given back; a bitmap page
  // it needs for that is made of one of them, which then stays in use.
  std::vector<uint32_t> all;
  all.reserve(freed.size());
  for (auto [page, member] : freed) all.push_back(page);
  std::vector<std::pair<uint32_t, size_t>>().swap(freed);
  auto map_pages = extend_free_map(tx_, all, all);
  if (!map_pages) return false;
  for (uint32_t m : *map_pages)
    for (Pages& p : pages)
      for (const std::vector<uint32_t>* list : {&p.data, &p.index})
        if (std::find(list->begin(), list->end(), m) != list->end()) p.free_map.push_back(m);
  for (size_t i = 0; i < group.size(); ++i) apply(group[i]->def, pages[i]);
  return true;
}

std::vector<std::pair<uint32_t, size_t>> PageRelease::given_back_in_order(const std::vector<Pages>& all) {
  std::vector<std::pair<uint32_t, size_t>> freed;
  size_t count = 0;
  for (const Pages& p : all) count += p.data.size() + p.index.size();
  freed.reserve(count);
  // Each list is ascending as a rule, and is merged into those before it;
  // one that is not is sorted first.
  for (size_t i = 0; i < all.size(); ++i)
    for (const std::vector<uint32_t>* list : {&all[i].data, &all[i].index}) {
      const size_t before = freed.size();
      for (uint32_t p : *list) freed.emplace_back(p, i);
      auto middle = freed.begin() + static_cast<ptrdiff_t>(before);
      if (!std::is_sorted(middle, freed.end())) std::sort(middle, freed.end());
      std::inplace_merge(freed.begin(), middle, freed.end());
    }
  return freed;
}

bool PageRelease::disjoint(const std::vector<Pages>& all, const std::vector<std::pair<uint32_t, size_t>>& freed) {
  for (size_t k = 1; k < freed.size(); ++k)
    if (freed[k].first == freed[k - 1].first) return false;
  for (size_t i = 0; i < all.size(); ++i)
    for (PageRow r : all[i].overflow_in_place) {
      auto at = std::lower_bound(freed.begin(), freed.end(), std::make_pair(r.page, size_t{0}));
      if (at != freed.end() && at->first == r.page && at->second != i) return false;
    }
  return true;
}

std::optional<PageRelease::Pages> PageRelease::pages_to_give_back(const TableDeletion& t) {
  const TableDef& def = t.def;
  Database& db = tx_.database();
  PageCache& cache = db.cache();
  RowCursor owned = db.rows(def);
  // A row with a NULL key stays, whatever an index says of it: the rows a
  // key match counted are checked for one too.
  bool null_keys = !t.all && !t.null_key_columns.empty();
  // The plan read the rows already, and found every one goes, or one that stays.
  if (t.scan && !t.scan->complete()) return std::nullopt;
  TableScan fresh;
  const TableScan* scanned = t.all ? t.scan.get() : nullptr;
  if (!scanned || null_keys) {
    ScanOptions options = release_options(def);
    if (null_keys) options.null_key_columns = t.null_key_columns;
    fresh = scan_table(db, def, owned.data_pages(), options);
    scanned = &fresh;
  }
  const TableScan& s = *scanned;
  if (!every_row_goes(t, s)) return std::nullopt;

  // The table's data pages: those its rows are on, and those of its owned
  // pages that are its data pages without a live row.
  Pages out;
  out.data.reserve(owned.data_pages().size());
  AscendingSearch with_rows(s.pages_with_rows);
  for (uint32_t p : owned.data_pages()) {
    if (!with_rows.holds(p)) {
      Page page = cache.page(p);
      if (page.type() != kDataPage || load_u32(page.data() + 4) != def.page) continue;
    }
    if (!free_able(p)) return std::nullopt;
    out.data.push_back(p);
  }
  if (!std::is_sorted(out.data.begin(), out.data.end())) std::sort(out.data.begin(), out.data.end());
  out.data.erase(std::unique(out.data.begin(), out.data.end()), out.data.end());
  AscendingSearch data(out.data);
  auto is_data = [&](uint32_t p) { return data.holds(p); };

  out.index = s.index_pages ? *s.index_pages : index_pages_of(db, def);
  for (uint32_t p : out.index)
    if (!free_able(p) || is_data(p)) return std::nullopt;

  out.long_value_rows = s.lval;
  for (PageRow r : s.overflow)
    if (!is_data(r.page)) out.overflow_in_place.push_back(r);
  return out;
}

void PageRelease::apply(const TableDef& def, const Pages& pages) {
  const Format& f = tx_.format();
  std::memset(&tx_.change(def.page)[f.tdef_row_count], 0, 4);
  for (const RealIndex& index : def.real_indexes) {
    if (index.count_block_offset != 0) put_tdef_u32(tx_, def, index.count_block_offset, 0);
    IndexPage empty;
    empty.number = index.root_page;
    encode_index_page(empty, f, def.page, tx_.change(index.root_page));
    if (!index.usage_map.empty()) clear_usage_bits(tx_, index.usage_map, pages.index);
  }
  if (!def.owned_pages.empty()) clear_usage_bits(tx_, def.owned_pages, pages.data);
  if (!def.free_pages.empty()) clear_usage_bits(tx_, def.free_pages, pages.data);
  std::vector<uint32_t> all = pages.data;
  all.insert(all.end(), pages.index.begin(), pages.index.end());
  for (uint32_t p : pages.free_map) {
    std::erase(all, p);  // now a page of the free-page map
    in_use_[p] = true;
    checked_.push_back(p);
  }
  mark_pages_free(tx_, all);
  for (uint32_t p : all) in_use_[p] = true;  // given back once
  // Overflow rows of the table on pages it does not give back are zeroed where they lie.
  for (PageRow r : pages.overflow_in_place) zero_row(tx_, r, true);
  // Its long-value rows are settled with those of the other tables given
  // back, once all are in: a page their rows share goes when they all do.
  for (const auto& [page, rows] : pages.long_value_rows) {
    std::vector<uint8_t>& claimed = long_value_rows_[page];
    claimed.insert(claimed.end(), rows.begin(), rows.end());
  }
  if (!def.free_pages.empty()) long_value_maps_.push_back(def.free_pages);
  for (const LongValueMaps& lv : def.long_value_maps)
    for (PageRow map : {lv.owned, lv.free})
      if (!map.empty()) long_value_maps_.push_back(map);

  add_freed(std::move(all));
  // What the commit leaves on the pages that say these pages are free: a
  // list whose file no longer shows them is never acted on.
  checked_.push_back(def.page);
  for (PageRow map : maps_of(def))
    for (uint32_t p : usage_map_storage(tx_.database().cache(), map)) checked_.push_back(p);
}

void PageRelease::add_freed(std::vector<uint32_t> pages) {
  // A table's pages come as two ascending runs (its data pages, then its
  // index pages), which are merged; any other order is sorted.
  auto second = std::is_sorted_until(pages.begin(), pages.end());
  if (std::is_sorted(second, pages.end()))
    std::inplace_merge(pages.begin(), second, pages.end());
  else
    std::sort(pages.begin(), pages.end());
  const size_t before = freed_.size();
  freed_.insert(freed_.end(), pages.begin(), pages.end());
  std::inplace_merge(freed_.begin(), freed_.begin() + static_cast<ptrdiff_t>(before), freed_.end());
}

bool PageRelease::free_able(uint32_t page) {
  return page < in_use_.size() && !in_use_[page];
}

void PageRelease::settle_long_values() {
  if (long_value_rows_.empty()) return;
  std::vector<uint32_t> pages, freed;
  for (const auto& [page, rows] : long_value_rows_) pages.push_back(page);
  const Format& f = tx_.format();
  // Only the slot tables are read, which this write changes on no long-value
  // page (it zeroes row bytes, and deleted rows stay deleted).
  read_pages(tx_.database(), pages, [&](const Page& page) {
    const std::vector<uint8_t>& rows = long_value_rows_[page.number()];
    check_long_value_rows(page, f, rows);
    if (free_able(page.number()) && only_these_rows(page, f, rows)) freed.push_back(page.number());
  });
  // Page 1's map gets a bit for each of them, as for the tables' own pages;
  // where it cannot, they are kept and their rows zeroed in place.
  std::sort(freed.begin(), freed.end());
  std::optional<std::vector<uint32_t>> map_pages = extend_free_map(tx_, freed, freed);
  if (!map_pages) {
    freed.clear();
    map_pages.emplace();
  }
  for (const auto& [page, rows] : long_value_rows_)
    if (!std::binary_search(freed.begin(), freed.end(), page))
      for (uint8_t r : rows) zero_row(tx_, PageRow{page, r}, false);
  for (PageRow map : long_value_maps_) clear_usage_bits(tx_, map, freed);
  for (uint32_t p : *map_pages) {
    std::erase(freed, p);  // now a page of the free-page map
    in_use_[p] = true;
    checked_.push_back(p);
  }
  mark_pages_free(tx_, freed);
  for (uint32_t p : freed) in_use_[p] = true;
  add_freed(std::move(freed));
  long_value_rows_.clear();
}

void PageRelease::commit() {
  settle_long_values();
  if (!std::is_sorted(freed_.begin(), freed_.end())) std::sort(freed_.begin(), freed_.end());
  freed_.erase(std::unique(freed_.begin(), freed_.end()), freed_.end());
  Database& db = tx_.database();
  Env* env = db.env();
  uint32_t size = tx_.format().page_size;
  bool listed = false;
  if (env && !freed_.empty()) {
    for (uint32_t p : usage_map_storage(db.cache(), PageRow{1, 0})) checked_.push_back(p);
    std::sort(checked_.begin(), checked_.end());
    checked_.erase(std::unique(checked_.begin(), checked_.end()), checked_.end());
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
