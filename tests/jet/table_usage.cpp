/*
 * Opens a database file read-only in effect, walks its catalog, and flattens each table's usage
 * maps into plain page lists that can be compared or joined.
 */
#include "table_usage.h"

#include <algorithm>

#include "jet/database.h"
#include "jet/flat_links.h"
#include "jet/usage_map.h"

namespace jet_test {

// Roots are not added, and a page listed in more than one map appears more than once.
std::vector<uint32_t> TablePages::all() const {
  std::vector<uint32_t> out = owned;
  out.insert(out.end(), long_values.begin(), long_values.end());
  out.insert(out.end(), index.begin(), index.end());
  return out;
}

std::map<std::string, TablePages> pages_of_every_table(const std::filesystem::path& file) {
  auto db = jet::Database::open(file.string());
  std::map<std::string, TablePages> out;
  for (const jet::CatalogObject& o : db->objects()) {
    if (o.kind != jet::ObjectKind::kTable && o.kind != jet::ObjectKind::kSystemTable) continue;
    jet::TableDef def = db->table_def(o);
    TablePages& p = out[o.name];
    // Appends, so the maps of several columns or indexes gather in one list; an empty map
    // reference adds nothing.
    auto read = [&](jet::PageRow map, std::vector<uint32_t>& into) {
      if (!map.empty())
        for (uint32_t page : jet::read_usage_map(db->cache(), map)) into.push_back(page);
    };
    read(def.owned_pages, p.owned);
    for (const jet::LongValueMaps& lv : def.long_value_maps) read(lv.owned, p.long_values);
    for (const jet::RealIndex& index : def.real_indexes) {
      p.roots.insert(index.root_page);
      read(index.usage_map, p.index);
    }
    // Runs after the loop, once every index's root is known: maps listing 10, 11 and 12 with roots
    // 10 and 12 leave only 11.
    std::erase_if(p.index, [&](uint32_t page) { return p.roots.count(page) != 0; });
    // The count the definition stores, not a count of rows read.
    p.stored_rows = def.row_count;
  }
  return out;
}

std::vector<std::string> flat_tables_of(const std::filesystem::path& file, const std::vector<std::string>& owners) {
  auto db = jet::Database::open(file.string());
  std::vector<std::string> out;
  for (const std::string& owner : owners)
    for (const jet::FlatLink& link : jet::flat_links(*db, db->table_def(db->table(owner, true))))
      out.push_back(link.flat_name);
  return out;
}

}  // namespace jet_test
