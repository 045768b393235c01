/*
 * Checks one index against its table's rows through two sums that do not depend on order, so
 * neither side is sorted or stored. For the rows, expectation_of fills an IndexExpectation and
 * add_row adds to it row by row; for the index, check_index hands the pages of an IndexScan to a
 * TreeWalk, which checks owner, links, order and node copies as it builds its own sum. The rows'
 * sum must be complete before check_index runs. Both sides hash through pointer_of, bytes_hash and
 * entry_hash, so they can agree only while they build a key's bytes the same way.
 */
#include "jet/integrity_index.h"

#include <algorithm>
#include <tuple>

#include "jet/data_page.h"
#include "jet/index.h"
#include "jet/index_key.h"
#include "jet/referential.h"

namespace jet::integrity {
namespace {

// Wrong entries past this many are counted but not named: 13 of them give 10 findings and one more
// that says 3 are left.
constexpr size_t kMaxEntryFaults = 10;

uint64_t bytes_hash(std::string_view bytes) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  return h;
}

// Page 5, row 3 becomes 0x503. Only 24 bits are left for the page, and the numeric order of
// pointers is (page, row) order.
uint32_t pointer_of(RowId id) { return id.page << 8 | (id.row & 0xFF); }
// The key is mixed before it meets the pointer, and the result again, so that swapped keys show in
// the sum. Plain addition would miss them: pointers 1 and 2 with keys 10 and 20 give 33 either way
// round.
uint64_t entry_hash(uint32_t pointer, uint64_t key_hash) { return row_hash(pointer ^ row_hash(key_hash + 1)); }
std::string row_text(uint32_t pointer) {
  return "row " + std::to_string(pointer & 0xFF) + " of page " + std::to_string(pointer >> 8);
}

// Pages of one index walk: node entries copy the last entry below each
// child, leaves link in order, entries come in (key, row pointer) order and
// add to the sum that the rows' sum must equal.
class TreeWalk {
 public:
  TreeWalk(State& s, const CheckedTable& t, size_t i, bool keys)
      : s_(s), owner_(t.index_owner[i]), name_(s.owner(owner_).name + ": "), keys_(keys) {}

  // Takes the pages parent first, in key order. One frame stays open for each node above the page,
  // so closing frames down to p.depth leaves its parent on top. The child before this one has
  // ended by then, and its last entry is still in last_key_ and last_row_, which is why
  // finish_child must run before next moves on and before leaf() reads new entries.
  void page(const IndexPage& p) {
    while (frames_.size() > p.depth) finish_frame();
    if (p.depth > 0) {
      finish_child(frames_.back());
      ++frames_.back().next;
    }
    PageRecord& r = s_.pages[p.number];
    if (r.reached_by != 0 && r.reached_by != owner_)
      s_.fault(p.number, name_ + "the page is also part of " + s_.owner(r.reached_by).name);
    r.reached_by = owner_;
    if (!p.leaf) {
      if (p.tail == 0) s_.fault(p.number, name_ + "a node page has no tail page");
      frames_.push_back({p.number, p.entries, 0});
      return;
    }
    leaf(p);
  }

  void finish() {
    while (!frames_.empty()) finish_frame();
    if (prev_leaf_ != 0 && prev_next_ != 0)
      s_.fault(prev_leaf_, name_ + "the last leaf links on to page " + std::to_string(prev_next_));
  }
  uint64_t sum = 0, count = 0;

 private:
  struct Frame {
    uint32_t number;
    std::vector<IndexEntry> entries;
    size_t next;  // children started
  };

  void finish_frame() {
    finish_child(frames_.back());
    frames_.pop_back();
  }
  void finish_child(const Frame& f) {
    // The child just ended belongs to entry next - 1. A node with 2 entries has a third child, the
    // tail, that no entry describes: next is then 3 and there is nothing to compare.
    if (f.next == 0 || f.next > f.entries.size()) return;  // none yet, or the tail
    const IndexEntry& e = f.entries[f.next - 1];
    if (!have_last_ || e.key != last_key_ || !(e.row == last_row_))
      s_.fault(f.number, name_ + "node entry " + std::to_string(f.next - 1) + " does not copy the last entry of page " +
                             std::to_string(e.child));
  }
  void leaf(const IndexPage& p) {
    if (p.prev != prev_leaf_)
      s_.fault(p.number, name_ + "the leaf links back to page " + std::to_string(p.prev) + ", not to " +
                             std::to_string(prev_leaf_));
    if (prev_leaf_ != 0 && prev_next_ != p.number)
      s_.fault(prev_leaf_, name_ + "the leaf links on to page " + std::to_string(prev_next_) + ", not to " +
                               std::to_string(p.number));
    prev_leaf_ = p.number;
    prev_next_ = p.next;
    // Depth 0 is exempt because the root of an index without entries is itself an empty leaf.
    if (p.entries.empty() && p.depth > 0) s_.fault(p.number, name_ + "an empty leaf is still in the tree");
    for (const IndexEntry& e : p.entries) {
      // Equal keys are in order when the row pointer grows; the same key and pointer twice is not.
      // Only the first break is reported, since one misplaced entry can upset more than one
      // comparison.
      if (have_last_ && !order_faulted_ &&
          std::tie(last_key_, last_row_.page, last_row_.row) >= std::tie(e.key, e.row.page, e.row.row)) {
        order_faulted_ = true;
        s_.fault(p.number, name_ + "entries are out of key order (at " + row_text(pointer_of(e.row)) + ")");
      }
      sum += entry_hash(pointer_of(e.row), keys_ ? bytes_hash(e.key) : 0);
      ++count;
      last_key_ = e.key;
      last_row_ = e.row;
      have_last_ = true;
    }
  }

  State& s_;
  uint32_t owner_;
  std::string name_;
  bool keys_;
  std::vector<Frame> frames_;
  uint32_t prev_leaf_ = 0, prev_next_ = 0;
  std::string last_key_;
  RowId last_row_;
  bool have_last_ = false, order_faulted_ = false;
};

std::function<Page(uint32_t)> pages_of(State& s) {
  return [&s](uint32_t n) {
    if (!s.in_file(n)) damaged(n, "an index points past the end of the file");
    return s.cache.page(n);
  };
}

// What an entry's row pointer leads to, when it is no live row of the table.
std::string what_is_at(State& s, const CheckedTable& t, uint32_t pointer) {
  uint32_t page = pointer >> 8;
  uint16_t row = pointer & 0xFF;
  if (!s.in_file(page)) return "past the end of the file";
  const PageRecord& r = s.pages[page];
  if (r.type != kDataPage || r.owner != t.def.page || r.slots == kBadSlots) return "not on a data page of the table";
  if (row >= r.slots) return "a row that does not exist";
  Slot slot = read_slot(s.cache.page(page), s.format, row, r.slots);
  if (slot.deleted()) return "a deleted row";
  if (slot.overflow()) return "a row whose overflow pointer cannot be followed";
  return "a row that cannot be read";
}

struct Listed {
  uint32_t pointer;
  uint64_t key;
  uint32_t leaf;
  bool matched;
};

// Goes over a disagreeing index row by row, to name the entries that are wrong.
void compare_entries(State& s, const CheckedTable& t, size_t i, const IndexExpectation& e, const RowScan& rows) {
  const std::string name = s.owner(t.index_owner[i]).name + ": ";
  std::vector<Listed> listed;
  IndexScan scan(pages_of(s), s.format, t.def.page, t.def.real_indexes[i].root_page);
  while (scan.next_page())
    for (const IndexEntry& entry : scan.page().entries)
      if (scan.page().leaf) listed.push_back({pointer_of(entry.row), bytes_hash(entry.key), scan.page().number, false});
  // Sorted by pointer so that lower_bound finds the entries of one row lying together, duplicates
  // included.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.pointer < b.pointer; });
  size_t faults = 0;
  auto fault = [&](uint32_t page, const std::string& what) {
    if (++faults <= kMaxEntryFaults) s.fault(page, name + what);
  };
  std::string scratch;
  rows([&](RowId id, RowCursor& row) {
    uint64_t key = 0;
    bool optional = false;
    bool wanted = expected_entry(row, id, t.def, e, scratch, key, optional);
    uint32_t pointer = pointer_of(id);
    auto at = std::lower_bound(listed.begin(), listed.end(), pointer,
                               [](const Listed& l, uint32_t p) { return l.pointer < p; });
    auto end = at;
    while (end != listed.end() && end->pointer == pointer) ++end;
    if (at == end && wanted && !optional) fault(id.page, "the index has no entry for " + row_text(pointer));
    if (end - at > 1) fault(at->leaf, "the index lists " + row_text(pointer) + " more than once");
    for (; at != end; ++at) {
      at->matched = true;
      if (e.keys && at->key != key) fault(at->leaf, "the entry for " + row_text(pointer) + " holds another key");
    }
  });
  for (const Listed& l : listed)
    if (!l.matched) fault(l.leaf, "an entry points to " + row_text(l.pointer) + ", " + what_is_at(s, t, l.pointer));
  if (faults > kMaxEntryFaults)
    s.fault(t.def.real_indexes[i].root_page, name + std::to_string(faults - kMaxEntryFaults) + " more wrong entries");
}

}  // namespace

IndexExpectation expectation_of(const TableDef& def, const RealIndex& index) {
  IndexExpectation e;
  e.keys = true;
  e.ignore_nulls = index.flags & index_flag::kIgnoreNulls;
  for (const IndexColumn& k : index.columns) {
    size_t p = 0;
    while (p < def.columns.size() && def.columns[p].number != k.column_number) ++p;
    if (p == def.columns.size()) {
      // An unknown column rules out comparing keys, but the loop goes on: the positions found
      // still serve the all-NULL test.
      e.keys = false;
      continue;
    }
    e.positions.push_back(p);
    e.ascending.push_back(k.ascending);
    e.keys &= index_key_computable(def.columns[p]);
  }
  return e;
}

bool expected_entry(RowCursor& row, RowId, const TableDef& def, const IndexExpectation& e, std::string& scratch,
                    uint64_t& key, bool& optional) {
  bool all_null = true;
  for (size_t p : e.positions) all_null &= row.value(p).is_null();
  optional = e.ignore_nulls && all_null;
  // TreeWalk also takes 0 for the key hash when keys is false, so entries are then compared by row
  // pointer alone.
  key = 0;
  if (!e.keys) return true;
  scratch.clear();
  for (size_t k = 0; k < e.positions.size(); ++k) append_index_key(row, def, e.positions[k], e.ascending[k], scratch);
  key = bytes_hash(scratch);
  return true;
}

void add_row(IndexExpectation& e, RowCursor& row, RowId id, const TableDef& def, std::string& scratch) {
  uint64_t key = 0;
  bool optional = false;
  if (!expected_entry(row, id, def, e, scratch, key, optional) || optional) return;
  e.sum += entry_hash(pointer_of(id), key);
  ++e.count;
}

void check_index(State& s, const CheckedTable& t, size_t i, const IndexExpectation& e, const RowScan& rows) {
  TreeWalk walk(s, t, i, e.keys);
  try {
    IndexScan scan(pages_of(s), s.format, t.def.page, t.def.real_indexes[i].root_page);
    while (scan.next_page()) walk.page(scan.page());
    walk.finish();
  } catch (const Error& err) {
    s.fault(err, t.def.real_indexes[i].root_page, s.owner(t.index_owner[i]).name + ": ");
    return;
  }
  // Rows that could not be read are missing from e.sum, so a difference would prove nothing.
  // Unequal sums need not mean a fault either: add_row leaves out an optional row, so an index
  // that lists one differs here, and compare_entries then accepts it without a finding.
  if (e.rows_unreadable || (walk.sum == e.sum && walk.count == e.count)) return;
  compare_entries(s, t, i, e, rows);
}

}  // namespace jet::integrity
