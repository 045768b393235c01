// The integrity check's reading of each table's usage maps: which pages each
// structure says are its own.
#include <algorithm>

#include "jet/bytes.h"
#include "jet/integrity_state.h"

namespace jet::integrity {
namespace {

// The pages of the file a map's bits list, and how many it lists past the
// end of the file; the holder and bitmap pages it lives on are marked as
// system pages.
std::vector<uint32_t> map_pages(State& s, PageRow where, size_t& past_end) {
  Page holder;
  std::span<const uint8_t> row = usage_map_row(s, where, holder);
  s.pages[where.page].system = Use::kMapHolder;
  std::vector<uint32_t> pages;
  // Bits past the end are counted, not kept: a hostile reference map could
  // list each bitmap page many times over.
  auto add_bits = [&](std::span<const uint8_t> bits, uint64_t first) {
    for (size_t byte = 0; byte < bits.size(); ++byte)
      for (int bit = 0; bits[byte] != 0 && bit < 8; ++bit) {
        if (!(bits[byte] >> bit & 1)) continue;
        uint64_t page = first + byte * 8 + bit;
        if (page < s.pages.size()) pages.push_back(static_cast<uint32_t>(page));
        else ++past_end;
      }
  };
  if (row[0] == 0x00) {
    add_bits(row.subspan(5), load_u32(row.data() + 1));
  } else if (row[0] == 0x01) {
    const uint64_t per_page = uint64_t{s.format.page_size - 4} * 8;
    for (size_t i = 0; 1 + 4 * i + 4 <= row.size(); ++i) {
      uint32_t bitmap = load_u32(row.data() + 1 + 4 * i);
      if (bitmap == 0) continue;
      if (!s.in_file(bitmap) || s.pages[bitmap].type != kBitmapPage)
        damaged(where.page, "a usage map names page " + std::to_string(bitmap) + " as its bitmap, which is not one");
      s.pages[bitmap].system = Use::kBitmap;
      add_bits(s.cache.page(bitmap).bytes().subspan(4), i * per_page);
    }
  } else {
    damaged(where.page, "a usage map has an unknown type");
  }
  return pages;
}

// Lists the pages of `map` as `owner`'s; a page another map lists already is
// a fault. Returns the pages, for maps that must lie within another.
std::vector<uint32_t> list_map(State& s, PageRow map, uint32_t owner, bool owns) {
  std::vector<uint32_t> pages;
  if (map.empty()) return pages;
  size_t past_end = 0;
  try {
    pages = map_pages(s, map, past_end);
  } catch (const Error& e) {
    s.fault(e, map.page, "the usage map of " + s.owner(owner).name + " cannot be read: ");
    return pages;
  }
  for (uint32_t p : pages) {
    if (!owns) continue;
    PageRecord& r = s.pages[p];
    if (r.listed_by == 0 || r.listed_by == owner) {
      r.listed_by = owner;
    } else {
      s.fault(p, "the page is in the usage maps of both " + s.owner(r.listed_by).name + " and " +
                                            s.owner(owner).name);
    }
  }
  if (past_end > 0)
    s.note(map.page, "the usage map of " + s.owner(owner).name + " lists " + std::to_string(past_end) +
                         " pages past the end of the file");
  return pages;
}

// A map of pages with free space must list only pages its structure owns.
void check_within(State& s, PageRow map, uint32_t owner, const std::vector<uint32_t>& owned) {
  for (uint32_t p : list_map(s, map, owner, false))
    if (!std::binary_search(owned.begin(), owned.end(), p))
      s.note(p, "the page is in the free-space map of " + s.owner(owner).name + " but not in its own");
}

}  // namespace

void list_table_pages(State& s, std::vector<CheckedTable>& tables) {
  for (CheckedTable& t : tables) {
    const TableDef& def = t.def;
    std::string table = "table '" + t.name + "'";
    for (uint32_t p : def.pages) {
      if (s.pages[p].system == Use::kDefinition)
        s.fault(p, "the page is a definition page of " + table + " and of another table");
      s.pages[p].system = Use::kDefinition;
    }
    t.data_owner = s.add_owner(table, def.page, Use::kData);
    std::vector<uint32_t> owned = list_map(s, def.owned_pages, t.data_owner, true);
    std::sort(owned.begin(), owned.end());
    check_within(s, def.free_pages, t.data_owner, owned);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      t.index_owner.push_back(s.add_owner("index " + std::to_string(i) + " of " + table, def.page, Use::kIndex));
      list_map(s, def.real_indexes[i].usage_map, t.index_owner.back(), true);
    }
    for (const LongValueMaps& m : def.long_value_maps) {
      t.long_value_owner.push_back(s.add_owner(
          "the long values of column " + std::to_string(m.column_number) + " of " + table, def.page, Use::kLongValue));
      std::vector<uint32_t> lv = list_map(s, m.owned, t.long_value_owner.back(), true);
      std::sort(lv.begin(), lv.end());
      check_within(s, m.free, t.long_value_owner.back(), lv);
    }
  }
}

}  // namespace jet::integrity
