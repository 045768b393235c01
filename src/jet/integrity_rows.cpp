// The integrity check of a table's rows: each live slot of its data pages,
// overflow pointers to rows of the same table, every column decoded, long
// values through their pages, and the stored row count; then its indexes.
#include <algorithm>
#include <memory>
#include <thread>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/integrity_index.h"
#include "jet/integrity_long_value.h"
#include "jet/integrity_state.h"
#include "jet/page_runs.h"

namespace jet::integrity {
namespace {

constexpr int kMaxOverflowHops = 16;
// Past this many unreadable rows a table's further rows are not reported one by one.
constexpr size_t kMaxRowFaults = 20;
// A table of this many data pages or more is read by several threads, as
// `jettool rows` reads one, each with a small cache of its own.
constexpr size_t kThreadedFromPages = 512;
constexpr unsigned kMaxThreads = 4;
constexpr size_t kWorkerCachePages = 256;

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
  RowPass(RowWork& w, const CheckedTable& t, std::span<const uint32_t> pages) : w_(w), t_(t), pages_(pages) {}

  // Visits every live row; with `report`, each fault on the way is a finding.
  void scan(bool report, const RowVisitor& visit) {
    RowCursor cursor(w_.cache, t_.def, std::span<const uint32_t>());
    size_t faults = 0;
    for (uint32_t p : pages_) {
      Page page = w_.cache.page(p);
      const uint16_t count = w_.s.pages[p].slots;
      bool any = false;
      for (uint16_t i = 0; i < count; ++i) {
        Slot slot = read_slot(page, w_.s.format, i, count);
        if (slot.deleted()) continue;
        ++w_.live;
        any = true;
        RowId id{p, i};
        if (slot.overflow() && !overflow_leads_to_row(page, slot, id, report)) continue;
        try {
          if (!cursor.seek(id)) damaged(p, row_name(id) + " cannot be read");
          visit(id, cursor);
        } catch (const Error& e) {
          if (e.number() != err::kDamaged) throw;
          if (report && ++faults <= kMaxRowFaults)
            w_.fault(e.page().value_or(p), "table '" + t_.name + "' " + row_name(id) + ": " + e.description());
          w_.unreadable = true;
        }
      }
      if (any && w_.s.pages[p].reached_by == 0) w_.reached.emplace_back(p, t_.data_owner);
    }
    if (report && faults > kMaxRowFaults)
      w_.fault(t_.def.page, "table '" + t_.name + "' has " + std::to_string(faults - kMaxRowFaults) +
                                " more rows that cannot be read");
  }

 private:
  // Follows the pointer rows of a slot flagged as overflow to a row of the
  // same table that is flagged deleted (so a scan reads it only through the
  // pointer); that no other pointer names it is checked when the pass is merged.
  bool overflow_leads_to_row(const Page& page, Slot slot, RowId id, bool report) {
    Page at = page;
    const std::string where = "table '" + t_.name + "' " + row_name(id) + ": ";
    for (int hop = 0; slot.overflow(); ++hop) {
      auto fail = [&](uint32_t on, const std::string& what) {
        if (report) w_.fault(on, where + what);
        w_.unreadable = true;
        return false;
      };
      if (hop == kMaxOverflowHops) return fail(id.page, "its overflow pointers loop");
      if (slot.end - slot.start < 4) return fail(at.number(), "its overflow pointer is cut off");
      uint32_t pointer = load_u32(at.data() + slot.start);
      uint32_t target = pointer >> 8;
      uint16_t row = pointer & 0xFF;
      std::string named = "its overflow pointer leads to row " + std::to_string(row) + " of page " + std::to_string(target);
      if (!w_.s.in_file(target)) return fail(id.page, named + ", past the end of the file");
      const PageRecord& r = w_.s.pages[target];
      if (r.type != kDataPage || r.owner != t_.def.page || r.slots == kBadSlots)
        return fail(id.page, named + ", which is not a data page of the table");
      if (row >= r.slots) return fail(id.page, named + ", which does not exist");
      at = w_.cache.page(target);
      slot = read_slot(at, w_.s.format, row, r.slots);
      if (!report) continue;
      if (!slot.deleted())
        w_.fault(target, where + "its overflow row " + std::to_string(row) + " is not flagged deleted, so it is read twice");
      w_.overflow_rows.push_back(pointer);
      if (r.reached_by == 0) w_.reached.emplace_back(target, t_.data_owner);
    }
    return true;
  }

  RowWork& w_;
  const CheckedTable& t_;
  std::span<const uint32_t> pages_;
};

// Reads every column of the row under the cursor, and adds it to the sums the
// indexes must match.
void check_row(RowWork& w, const CheckedTable& t, RowId id, RowCursor& row, std::string& scratch) {
  const TableDef& def = t.def;
  for (size_t p = 0; p < def.columns.size(); ++p) {
    const Column& c = def.columns[p];
    std::span<const uint8_t> stored;
    if (c.long_value()) {
      if (row.stored_bytes(p, stored)) check_long_value(w, t, c, stored, id, row.row_page().number());
    } else if (c.type() == ColumnType::kText || c.type() == ColumnType::kBinary) {
      row.stored_bytes(p, stored);  // any bytes are text or binary: only where they lie can be wrong
    } else {
      row.value(p);
    }
  }
  for (IndexExpectation& e : w.indexes) add_row(e, row, id, def, scratch);
}

// The pass over the table's data pages, split between threads for a large
// table: each reads its own run of pages through a cache of its own.
std::vector<RowWork> row_pass(State& s, const CheckedTable& t, std::span<const uint32_t> pages) {
  const unsigned threads = pages.size() < kThreadedFromPages ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  std::vector<std::unique_ptr<PageCache>> caches;
  std::vector<RowWork> works;
  works.reserve(threads);
  for (unsigned k = 0; k < threads; ++k) {
    if (k > 0) caches.push_back(std::make_unique<PageCache>(s.db.file(), s.db.header(), kWorkerCachePages));
    works.emplace_back(s, k == 0 ? s.cache : *caches.back());
    for (const RealIndex& index : t.def.real_indexes) works.back().indexes.push_back(expectation_of(t.def, index));
  }
  page_runs::run_parts(threads, [&](size_t k) {
    size_t first = pages.size() * k / threads, end = pages.size() * (k + 1) / threads;
    std::string scratch;
    RowPass(works[k], t, pages.subspan(first, end - first)).scan(true, [&](RowId id, RowCursor& row) {
      check_row(works[k], t, id, row, scratch);
    });
  });
  return works;
}

// Rows no two long values or overflow pointers may share: one fault a row
// used twice in this table, or used by an earlier table's long values too.
void merge_used(State& s, std::vector<uint32_t>& rows, const std::string& what, LongValueRows* across) {
  std::sort(rows.begin(), rows.end());
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool repeat = i > 0 && rows[i] == rows[i - 1];
    const bool first_repeat = repeat && (i < 2 || rows[i - 2] != rows[i]);
    const bool used_before = !repeat && across && !across->use(rows[i] >> 8, rows[i] & 0xFF);
    if (first_repeat || used_before)
      s.fault(rows[i] >> 8, "row " + std::to_string(rows[i] & 0xFF) + " of the page is " + what + " of two rows");
  }
}

}  // namespace

void check_rows_and_indexes(State& s, const CheckedTable& t, LongValueRows& long_values) {
  const TableDef& def = t.def;
  const std::vector<uint32_t> pages = data_pages(s, t);
  std::vector<RowWork> works = row_pass(s, t, pages);
  RowWork& all = works[0];
  for (size_t k = 1; k < works.size(); ++k) {
    const RowWork& w = works[k];
    all.findings.insert(all.findings.end(), w.findings.begin(), w.findings.end());
    all.reached.insert(all.reached.end(), w.reached.begin(), w.reached.end());
    all.long_value_rows.insert(all.long_value_rows.end(), w.long_value_rows.begin(), w.long_value_rows.end());
    all.overflow_rows.insert(all.overflow_rows.end(), w.overflow_rows.begin(), w.overflow_rows.end());
    all.live += w.live;
    all.unreadable |= w.unreadable;
    for (size_t i = 0; i < all.indexes.size(); ++i) {
      all.indexes[i].sum += w.indexes[i].sum;
      all.indexes[i].count += w.indexes[i].count;
    }
  }
  s.findings.insert(s.findings.end(), all.findings.begin(), all.findings.end());
  for (const auto& [page, owner] : all.reached)
    if (s.pages[page].reached_by == 0) s.pages[page].reached_by = owner;
  merge_used(s, all.long_value_rows, "part of the memo or OLE values", &long_values);
  merge_used(s, all.overflow_rows, "the overflow row", nullptr);
  if (all.live != def.row_count)
    s.fault(def.page, "table '" + t.name + "' stores a row count of " + std::to_string(def.row_count) + " but holds " +
                          std::to_string(all.live) + " rows");
  RowScan again = [&](const RowVisitor& visit) {
    RowWork quiet(s, s.cache);
    RowPass(quiet, t, pages).scan(false, visit);
  };
  for (size_t i = 0; i < all.indexes.size(); ++i) {
    all.indexes[i].rows_unreadable = all.unreadable;
    check_index(s, t, i, all.indexes[i], again);
  }
}

}  // namespace jet::integrity
