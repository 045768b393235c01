// The integrity check of a table's rows: each live slot of its data pages,
// overflow pointers to rows of the same table, every column decoded, long
// values through their pages, and the stored row count; then its indexes.
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/integrity_index.h"
#include "jet/integrity_long_value.h"
#include "jet/integrity_state.h"

namespace jet::integrity {
namespace {

constexpr int kMaxOverflowHops = 16;
// Past this many unreadable rows a table's further rows are not reported one by one.
constexpr size_t kMaxRowFaults = 20;

std::string row_name(RowId id) { return "row " + std::to_string(id.row) + " of page " + std::to_string(id.page); }

std::vector<uint32_t> data_pages(const State& s, const CheckedTable& t) {
  std::vector<uint32_t> pages;
  for (uint32_t p = 0; p < s.pages.size(); ++p) {
    const PageRecord& r = s.pages[p];
    if (r.listed_by == t.data_owner && r.type == kDataPage && r.owner == t.def.page && r.slots != kBadSlots)
      pages.push_back(p);
  }
  return pages;
}

class RowPass {
 public:
  RowPass(State& s, const CheckedTable& t) : s_(s), t_(t), pages_(data_pages(s, t)) {}

  // Visits every live row; with `report`, each fault on the way is a finding.
  size_t scan(bool report, const RowVisitor& visit) {
    RowCursor cursor(s_.cache, t_.def, std::span<const uint32_t>());
    size_t live = 0, faults = 0;
    for (uint32_t p : pages_) {
      Page page = s_.cache.page(p);
      const uint16_t count = s_.pages[p].slots;
      bool any = false;
      for (uint16_t i = 0; i < count; ++i) {
        Slot slot = read_slot(page, s_.format, i, count);
        if (slot.deleted()) continue;
        ++live;
        any = true;
        RowId id{p, i};
        if (slot.overflow() && !overflow_leads_to_row(page, slot, id, report)) continue;
        try {
          if (!cursor.seek(id)) damaged(p, row_name(id) + " cannot be read");
          visit(id, cursor);
        } catch (const Error& e) {
          if (e.number() != err::kDamaged) throw;
          if (report && ++faults <= kMaxRowFaults) s_.fault(e, p, "table '" + t_.name + "' " + row_name(id) + ": ");
          unreadable_ = true;
        }
      }
      if (any && s_.pages[p].reached_by == 0) s_.pages[p].reached_by = t_.data_owner;
    }
    if (report && faults > kMaxRowFaults)
      s_.fault(t_.def.page, "table '" + t_.name + "' has " + std::to_string(faults - kMaxRowFaults) +
                                " more rows that cannot be read");
    return live;
  }
  bool unreadable() const { return unreadable_; }

 private:
  // Follows the pointer rows of a slot flagged as overflow to a row of the
  // same table that is flagged deleted (so a scan reads it only through the
  // pointer) and that no other pointer names.
  bool overflow_leads_to_row(const Page& page, Slot slot, RowId id, bool report) {
    Page at = page;
    const std::string where = "table '" + t_.name + "' " + row_name(id) + ": ";
    for (int hop = 0; slot.overflow(); ++hop) {
      auto fail = [&](uint32_t on, const std::string& what) {
        if (report) s_.fault(on, where + what);
        unreadable_ = true;
        return false;
      };
      if (hop == kMaxOverflowHops) return fail(id.page, "its overflow pointers loop");
      if (slot.end - slot.start < 4) return fail(at.number(), "its overflow pointer is cut off");
      uint32_t pointer = load_u32(at.data() + slot.start);
      uint32_t target = pointer >> 8;
      uint16_t row = pointer & 0xFF;
      std::string named = "its overflow pointer leads to row " + std::to_string(row) + " of page " + std::to_string(target);
      if (!s_.in_file(target)) return fail(id.page, named + ", past the end of the file");
      const PageRecord& r = s_.pages[target];
      if (r.type != kDataPage || r.owner != t_.def.page || r.slots == kBadSlots)
        return fail(id.page, named + ", which is not a data page of the table");
      if (row >= r.slots) return fail(id.page, named + ", which does not exist");
      at = s_.cache.page(target);
      slot = read_slot(at, s_.format, row, r.slots);
      if (report && !slot.deleted())
        s_.fault(target, where + "its overflow row " + std::to_string(row) + " is not flagged deleted, so it is read twice");
      if (report && !targets_.insert(pointer).second)
        s_.fault(target, where + "its overflow row " + std::to_string(row) + " is the target of another pointer too");
      if (report && s_.pages[target].reached_by == 0) s_.pages[target].reached_by = t_.data_owner;
    }
    return true;
  }

  State& s_;
  const CheckedTable& t_;
  std::vector<uint32_t> pages_;
  std::unordered_set<uint32_t> targets_;
  bool unreadable_ = false;
};

}  // namespace

void check_rows_and_indexes(State& s, const CheckedTable& t, LongValueRows& long_values) {
  const TableDef& def = t.def;
  std::vector<IndexExpectation> indexes;
  for (const RealIndex& index : def.real_indexes) indexes.push_back(expectation_of(def, index));
  RowPass pass(s, t);
  std::string scratch;
  size_t live = pass.scan(true, [&](RowId id, RowCursor& row) {
    for (size_t p = 0; p < def.columns.size(); ++p) {
      const Column& c = def.columns[p];
      std::span<const uint8_t> stored;
      if (c.long_value()) {
        if (row.stored_bytes(p, stored)) check_long_value(s, t, c, stored, id, row.row_page().number(), long_values);
      } else if (c.type() == ColumnType::kText || c.type() == ColumnType::kBinary) {
        row.stored_bytes(p, stored);  // any bytes are text or binary: only where they lie can be wrong
      } else {
        row.value(p);
      }
    }
    for (IndexExpectation& e : indexes) add_row(e, row, id, def, scratch);
  });
  if (live != def.row_count)
    s.fault(def.page, "table '" + t.name + "' stores a row count of " + std::to_string(def.row_count) + " but holds " +
                          std::to_string(live) + " rows");
  RowScan again = [&](const RowVisitor& visit) { RowPass(s, t).scan(false, visit); };
  for (size_t i = 0; i < indexes.size(); ++i) {
    indexes[i].rows_unreadable = pass.unreadable();
    check_index(s, t, i, indexes[i], again);
  }
}

}  // namespace jet::integrity
