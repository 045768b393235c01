/*
 * Follows one memo or OLE value from its 12-byte header in the row to the long-value rows that
 * hold its bytes. check_long_value reads the two flag bits of the header and takes one of three
 * ways: the bytes are inline, in one row, or in a chain. ValueCheck::row vets each row for the
 * last two. The State is shared between threads and only read here; faults, rows used and pages
 * reached are collected in the caller's RowWork.
 */
#include "jet/integrity_long_value.h"

#include <unordered_set>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/names.h"

namespace jet::integrity {
namespace {

// The header's first word holds the length in its low 30 bits and two flags above: 0x40000064 is a
// value of 100 bytes in a single row.
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
constexpr uint32_t kInline = 0x80000000;
constexpr uint32_t kSingleRow = 0x40000000;
constexpr size_t kMaxChainRows = 1u << 20;  // far more than a 1 GB value needs

class ValueCheck {
 public:
  ValueCheck(RowWork& w, const CheckedTable& t, const Column& c, RowId id)
      : w_(w), s_(w.s), t_(t), id_(id), owner_(t.data_owner),
        where_("table '" + t.name + "' row " + std::to_string(id.row) + " of page " + std::to_string(id.page) +
               ", column '" + shown_name(c.name) + "': ") {
    for (size_t k = 0; k < t.def.long_value_maps.size(); ++k)
      if (t.def.long_value_maps[k].column_number == c.number) owner_ = t.long_value_owner[k];
  }

  void fault(uint32_t page, const std::string& what) { w_.fault(page, where_ + what); }

  // The bytes of the long-value row `pointer` names, after checking that it
  // is a live row of a long-value page of this table; false after a fault.
  // (That no other value uses it is checked when the pass is merged.)
  bool row(uint32_t pointer, std::span<const uint8_t>& out) {
    uint32_t page = pointer >> 8;
    uint8_t row = pointer & 0xFF;
    std::string named = "its long value's row " + std::to_string(row) + " of page " + std::to_string(page);
    if (!s_.in_file(page)) return fault(id_.page, named + " lies past the end of the file"), false;
    const PageRecord& r = s_.pages[page];
    if (r.type != kDataPage || r.owner != kLvalOwner || r.slots == kBadSlots)
      return fault(page, named + " is not on a long-value page"), false;
    if (row >= r.slots) return fault(page, named + " does not exist"), false;
    holder_ = w_.cache.page(page);
    Slot slot = read_slot(holder_, s_.format, row, r.slots);
    if (slot.deleted()) return fault(page, named + " is flagged deleted"), false;
    if (r.listed_by != 0 && s_.owner(r.listed_by).table != t_.def.page)
      return fault(page, named + " is on a page of " + s_.owner(r.listed_by).name), false;
    w_.long_value_rows.push_back(pointer);
    if (r.reached_by == 0) w_.reached.emplace_back(page, owner_);
    // The span points into holder_, so it is good only until the next call of row() replaces that
    // page.
    out = holder_.bytes().subspan(slot.start, slot.end - slot.start);
    return true;
  }

  // Each row starts with the 4-byte pointer to the next, and the rest is data. For length 5000 and
  // rows of 2004 bytes, remaining goes 5000, 3000, 1000, 0; the min keeps the last step from
  // wrapping below zero. A length of 0 reads no row but still needs a pointer to page 0, which
  // marks the end.
  void chain(uint32_t pointer, uint32_t length, uint32_t row_page) {
    uint64_t remaining = length;
    std::unordered_set<uint32_t> seen;
    while (remaining > 0) {
      if (pointer >> 8 == 0) return fault(row_page, "its long value's chain ends " + std::to_string(remaining) +
                                                        " bytes before its length");
      // The set alone stops a loop; the cap bounds a long run of different rows that hold nothing
      // but a pointer, which leave remaining as it was.
      if (!seen.insert(pointer).second || seen.size() > kMaxChainRows)
        return fault(pointer >> 8, "its long value's chain loops");
      std::span<const uint8_t> bytes;
      if (!row(pointer, bytes)) return;
      if (bytes.size() < 4) return fault(pointer >> 8, "a row of its long value's chain is shorter than its pointer");
      pointer = load_u32(bytes.data());
      remaining -= std::min<uint64_t>(remaining, bytes.size() - 4);
    }
    if (pointer >> 8 != 0)
      fault(row_page, "its long value's chain goes on to page " + std::to_string(pointer >> 8) + " past its length");
  }

 private:
  RowWork& w_;
  const State& s_;
  const CheckedTable& t_;
  RowId id_;
  uint32_t owner_;
  std::string where_;
  Page holder_;
};

}  // namespace

void check_long_value(RowWork& w, const CheckedTable& t, const Column& c, std::span<const uint8_t> in_row, RowId id,
                      uint32_t row_page) {
  if (in_row.empty()) return;
  ValueCheck check(w, t, c, id);
  if (in_row.size() < 12) return check.fault(row_page, "its memo or OLE header is cut off");
  const uint32_t word = load_u32(in_row.data());
  const uint32_t length = word & kLengthMask;
  const uint32_t pointer = load_u32(in_row.data() + 4);
  if (word & kInline) {
    if (length > in_row.size() - 12) check.fault(row_page, "its inline long value is shorter than its length");
    return;
  }
  if (word & kSingleRow) {
    std::span<const uint8_t> bytes;
    // A single row has no leading pointer, so its whole size counts; bytes beyond the length are
    // no fault.
    if (check.row(pointer, bytes) && bytes.size() < length)
      check.fault(pointer >> 8, "its long value's row is shorter than its length");
    return;
  }
  check.chain(pointer, length, row_page);
}

}  // namespace jet::integrity
