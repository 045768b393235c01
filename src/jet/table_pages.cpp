#include "jet/table_pages.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/long_value.h"
#include "jet/referential.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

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

// Reads the pages (ascending) in runs straight from the file, decoded, and
// hands each to `visit`. Only for pages this write has not changed.
void read_in_runs(Database& db, std::span<const uint32_t> pages, const std::function<void(const Page&)>& visit) {
  constexpr size_t kRunPages = 64;
  uint32_t size = db.cache().page_size();
  uint32_t key = db.header().encoding_key;
  for (size_t i = 0; i < pages.size();) {
    size_t n = 1;
    while (n < kRunPages && i + n < pages.size() && pages[i + n] == pages[i] + n) ++n;
    std::shared_ptr<uint8_t[]> run = std::make_shared_for_overwrite<uint8_t[]>(n * size);
    db.file().read(uint64_t{pages[i]} * size, {run.get(), n * size});
    for (size_t k = 0; k < n; ++k) {
      uint32_t number = static_cast<uint32_t>(pages[i] + k);
      std::span<uint8_t> bytes(run.get() + k * size, size);
      if (key != 0 && number != 0) toggle_page_encoding(bytes, number, key);
      visit(Page(std::shared_ptr<const uint8_t[]>(run, bytes.data()), size, number));
    }
    i += n;
  }
}

}  // namespace

TableScan scan_rows(Database& db, const TableDef& def, const std::vector<size_t>& key_columns) {
  TableScan s;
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

TableScan scan_slots(Database& db, const TableDef& def, std::span<const uint32_t> candidates) {
  TableScan s;
  PageCache& cache = db.cache();
  const Format& f = cache.format();
  read_in_runs(db, candidates, [&](const Page& page) {
    if (page.type() != kDataPage || load_u32(page.data() + 4) != def.page) return;
    uint32_t number = page.number();
    s.pages_with_rows.push_back(number);
    uint16_t count = slot_count(page, f);
    if (count > 256) damaged(number, "a data page has more rows than a row pointer can address");
    for (uint16_t r = 0; r < count; ++r) {
      Slot slot = read_slot(page, f, r, count);
      if (slot.deleted()) continue;
      ++s.rows;
      s.hash_sum += row_hash(row_key(RowId{number, r}));
      if (slot.overflow())
        for (PageRow h : overflow_rows(cache, RowId{number, r})) s.overflow.push_back(h);
    }
  });
  return s;
}

std::vector<uint32_t> index_pages_of(Database& db, const TableDef& def) {
  std::vector<uint32_t> listed, roots, out;
  for (const RealIndex& index : def.real_indexes) {
    roots.push_back(index.root_page);
    if (!index.usage_map.empty())
      for (uint32_t p : read_usage_map(db.cache(), index.usage_map)) listed.push_back(p);
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  std::erase_if(listed, [&](uint32_t p) { return std::count(roots.begin(), roots.end(), p) != 0; });
  read_in_runs(db, listed, [&](const Page& page) {
    if ((page.type() == 0x03 || page.type() == 0x04) && load_u32(page.data() + 4) == def.page)
      out.push_back(page.number());
  });
  return out;
}

bool only_these_rows(const Page& page, const Format& f, std::vector<uint8_t> claimed) {
  if (page.type() != kDataPage || std::memcmp(page.data() + 4, "LVAL", 4) != 0) return false;
  std::sort(claimed.begin(), claimed.end());
  uint16_t count = slot_count(page, f);
  for (uint16_t i = 0; i < count; ++i)
    if (!read_slot(page, f, i, count).deleted() && !std::binary_search(claimed.begin(), claimed.end(), i)) return false;
  return true;
}

}  // namespace jet
