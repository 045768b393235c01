#include "jet/integrity_check.h"

#include <algorithm>

#include "jet/integrity_long_value.h"
#include "jet/integrity_state.h"
#include "jet/names.h"

namespace jet {
namespace {

constexpr int16_t kLocalTable = 1;

// Every local table the catalog names (ordinary, system, or kept in another
// container), its definition read once; a definition that cannot be read is
// a fault and its table is left out of the rest of the check.
std::vector<integrity::CheckedTable> read_tables(integrity::State& s) {
  std::vector<integrity::CheckedTable> tables;
  for (const CatalogObject& o : s.db.objects()) {
    if (o.type != kLocalTable) continue;
    uint32_t page = static_cast<uint32_t>(o.id) & 0x00FFFFFF;
    std::string where = "the definition of table '" + shown_name(o.name) + "' ";
    if (!s.in_file(page) || page < 2) {
      s.fault(page, where + "lies outside the file");
      continue;
    }
    try {
      tables.push_back({shown_name(o.name), read_table_def(s.cache, page), 0, {}, {}});
    } catch (const Error& e) {
      if (e.number() != err::kDamaged) throw;
      s.fault(e, page, where + "cannot be read: ");
    }
  }
  return tables;
}

}  // namespace

std::vector<Finding> check_integrity(Database& db) {
  ReadScope scope(db);
  integrity::State s(db);
  integrity::read_pages(s);
  std::vector<integrity::CheckedTable> tables = read_tables(s);
  integrity::list_table_pages(s, tables);
  integrity::LongValueRows long_values;
  for (const integrity::CheckedTable& t : tables) {
    try {
      integrity::check_rows_and_indexes(s, t, long_values);
    } catch (const Error& e) {
      if (e.number() != err::kDamaged) throw;
      s.fault(e, t.def.page, "table '" + t.name + "': ");
    }
  }
  integrity::account_for_pages(s);
  std::stable_sort(s.findings.begin(), s.findings.end(), [](const Finding& a, const Finding& b) {
    return a.kind != b.kind ? a.kind == Finding::Kind::kFault : a.page < b.page;
  });
  return std::move(s.findings);
}

std::vector<Finding> integrity_faults(Database& db) {
  std::vector<Finding> all = check_integrity(db);
  std::erase_if(all, [](const Finding& f) { return f.kind != Finding::Kind::kFault; });
  return all;
}

}  // namespace jet
