#include "jet/row.h"

#include <algorithm>
#include <cstring>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/text.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

// Overflow pointers chain at most this far; real files use one hop.
constexpr int kMaxOverflowHops = 16;
// A scan reads at most this many consecutive data pages with one read.
constexpr uint32_t kRunPages = 32;

}  // namespace

RowCursor::RowCursor(PageCache& cache, const TableDef& def)
    : cache_(cache), def_(def), scratch_(def.columns.size()) {
  if (!def.owned_pages.empty()) own_pages_ = read_usage_map(cache, def.owned_pages);
  pages_ = own_pages_;
  end_pos_ = pages_.size();
  has_var_table_ = def.var_columns > 0;
  for (const Column& c : def.columns) has_var_table_ |= !c.fixed();
}

RowCursor::RowCursor(PageCache& cache, const TableDef& def, std::span<const uint32_t> pages)
    : cache_(cache), def_(def), pages_(pages), scratch_(def.columns.size()) {
  end_pos_ = pages_.size();
  has_var_table_ = def.var_columns > 0;
  for (const Column& c : def.columns) has_var_table_ |= !c.fixed();
}

bool RowCursor::owned_data_page(const Page& page) const {
  return page.type() == kDataPage && load_u32(page.data() + 4) == def_.page;
}

void RowCursor::scan_range(size_t first, size_t end) {
  end_pos_ = std::min(end, pages_.size());
  page_pos_ = std::min(first, end_pos_);
  on_page_ = false;
  row_page_ = Page();
  page_ = Page();
}

bool RowCursor::next() {
  while (page_pos_ < end_pos_) {
    if (!on_page_) {
      // A scan visits each data page once: the pages are not kept in the
      // cache, and the last one's memory is read over when no one else holds
      // it (the current row's page is let go first, as the row moves on).
      row_page_ = Page();
      page_ = scan_page(page_pos_);
      on_page_ = true;
      slot_ = -1;
      slots_ = owned_data_page(page_) ? slot_count(page_, cache_.format()) : 0;
    }
    while (++slot_ < slots_) {
      if (load_slot(page_, static_cast<uint16_t>(slot_), static_cast<uint16_t>(slots_))) return true;
    }
    on_page_ = false;
    ++page_pos_;
  }
  return false;
}

// The data page at pages_[pos] for the scan: from the current run, from the
// cache when it holds the page, or else read with the consecutive pages after
// it (as far as the table's page list runs on consecutively, at most
// kRunPages) with one read.
Page RowCursor::scan_page(size_t pos) {
  const uint32_t number = pages_[pos];
  const uint32_t size = cache_.page_size();
  if (number >= run_first_ && number - run_first_ < run_count_) return Page(run_[number - run_first_], size, number);
  if (cache_.cached(number) || number >= cache_.page_count()) return cache_.peek(number);
  uint32_t count = 1;
  while (count < kRunPages && pos + count < end_pos_ && pages_[pos + count] == number + count &&
         number + count < cache_.page_count() && !cache_.cached(number + count))
    ++count;
  page_ = Page();
  run_count_ = 0;
  if (run_.size() < kRunPages) run_.resize(kRunPages);
  std::array<uint8_t*, kRunPages> buffers;
  for (uint32_t k = 0; k < count; ++k) {
    if (!run_[k] || run_[k].use_count() != 1) run_[k] = cache_.buffers()->take();
    buffers[k] = run_[k].get();
  }
  cache_.read_run(number, std::span<uint8_t* const>(buffers.data(), count));
  run_first_ = number;
  run_count_ = count;
  return Page(run_[0], size, number);
}

bool RowCursor::seek(RowId id) {
  if (id.page >= cache_.page_count()) return false;
  Page page = cache_.page(id.page);
  if (!owned_data_page(page)) return false;
  const uint16_t count = slot_count(page, cache_.format());
  if (id.row >= count) return false;
  return load_slot(page, id.row, count);
}

uint16_t RowCursor::live_slots_at(size_t position, std::array<uint64_t, 4>& live) {
  live.fill(0);
  if (position >= pages_.size()) return 0;
  const Page page = scan_page(position);
  if (!owned_data_page(page)) return 0;
  const uint16_t count = slot_count(page, cache_.format());
  if (count > 256) damaged(page.number(), "a data page has more rows than a row pointer can address");
  const uint8_t* table = page.data() + cache_.format().data_row_table;
  for (uint16_t i = 0; i < count; ++i)
    if (!(load_u16(table + 2 * i) & row_flag::kDeleted)) live[i / 64] |= uint64_t{1} << (i % 64);
  return count;
}

void RowCursor::end_scan() {
  page_ = Page();
  on_page_ = false;
  run_.clear();
  run_count_ = 0;
}

bool RowCursor::load_slot(const Page& page, uint16_t slot_number, uint16_t count) {
  Slot slot = read_slot(page, cache_.format(), slot_number, count);
  if (slot.deleted()) return false;
  if (!slot.overflow()) {
    // The usual row lies on the scan's own page: the page is shared once, not
    // once a row (each share costs an atomic count).
    if (row_page_.data() != page.data() || row_page_.number() != page.number()) row_page_ = page;
    id_ = RowId{page.number(), slot_number};
    row_start_ = slot.start;
    row_end_ = slot.end;
    parse_layout();
    return true;
  }
  Page at = page;
  for (int hop = 0; slot.overflow(); ++hop) {
    if (hop == kMaxOverflowHops) damaged(at.number(), "overflow rows point in a loop");
    if (slot.end - slot.start < 4) damaged(at.number(), "an overflow pointer is cut off");
    uint32_t pointer = load_u32(at.data() + slot.start);
    uint32_t target = pointer >> 8;
    uint8_t row = static_cast<uint8_t>(pointer & 0xFF);
    at = cache_.page(target);
    if (!owned_data_page(at) || row >= slot_count(at, cache_.format()))
      damaged(target, "an overflow pointer leads to a row that does not exist");
    slot = read_slot(at, cache_.format(), row);
  }
  id_ = RowId{page.number(), slot_number};
  row_page_ = at;
  row_start_ = slot.start;
  row_end_ = slot.end;
  parse_layout();
  return true;
}

// Reads the row's column count, null mask and variable-offset table, which
// Jet 4 and Jet 3 lay out differently at the end of the row.
void RowCursor::parse_layout() {
  Bytes row(row_page_.bytes().subspan(row_start_, row_end_ - row_start_), row_page_.number());
  bool jet4 = cache_.format().jet4();
  prefix_ = jet4 ? 2 : 1;
  column_count_ = jet4 ? row.u16(0, "a row is empty") : row.u8(0, "a row is empty");
  mask_length_ = (column_count_ + 7u) / 8u;
  size_t tail = mask_length_;
  row.need(prefix_, tail, "a row is shorter than its null mask");
  mask_ = row.data() + row.size() - mask_length_;
  var_offsets_.clear();
  var_count_ = 0;
  if (!has_var_table_) return;
  if (jet4) {
    if (row.size() < prefix_ + tail + 2) damaged(row.page(), "a row is shorter than its variable-column count");
    var_count_ = row.u16(row.size() - tail - 2);
    size_t table_start = row.size() - tail - 2;
    for (uint32_t k = 0; k <= var_count_; ++k) {
      if (table_start < prefix_ + 2 * (k + 1)) damaged(row.page(), "a row's variable-column table does not fit");
      var_offsets_.push_back(row.u16(table_start - 2 * (k + 1)));
    }
  } else {
    parse_jet3_offsets(row, tail);
  }
  for (size_t k = 0; k + 1 < var_offsets_.size(); ++k)
    if (var_offsets_[k] > var_offsets_[k + 1] || var_offsets_[k + 1] > row.size() || var_offsets_[k] < prefix_)
      damaged(row.page(), "a row's variable-column offsets are out of order");
}

// Jet 3 offsets are one byte; rows over 256 bytes add a jump table saying
// from which column on each further 256 must be added.
void RowCursor::parse_jet3_offsets(const Bytes& row, size_t tail) {
  if (row.size() < tail + 1 + prefix_) damaged(row.page(), "a row is shorter than its variable-column count");
  var_count_ = row.u8(row.size() - tail - 1);
  size_t jumps = (row.size() - 1) / 256;
  if (row.size() < tail + 1 + jumps + prefix_) damaged(row.page(), "a row's jump table does not fit");
  size_t offsets_top = row.size() - tail - 1 - jumps;  // one past entry 0
  if (jumps > 0 && (offsets_top - 1 - var_count_) / 256 < jumps) --jumps;  // a dummy last entry
  for (uint32_t i = 0; i <= var_count_; ++i) {
    if (offsets_top < prefix_ + i + 1) damaged(row.page(), "a row's variable-column table does not fit");
    size_t used = 0;
    for (size_t j = 0; j < jumps; ++j)
      if (row.u8(row.size() - tail - 2 - j) <= i) ++used;
    var_offsets_.push_back(static_cast<uint16_t>(row.u8(offsets_top - 1 - i) + 256 * used));
  }
}

bool RowCursor::null_bit(uint16_t number) const {
  return number < column_count_ && (mask_[number / 8] & (1u << (number % 8)));
}

// The stored bytes of a column, or false when the row holds none for it.
bool RowCursor::column_bytes(const Column& c, std::span<const uint8_t>& out) const {
  std::span<const uint8_t> row = row_page_.bytes().subspan(row_start_, row_end_ - row_start_);
  if (c.fixed()) {
    size_t at = prefix_ + size_t{c.fixed_offset};
    size_t fixed_end = row.size() - mask_length_;
    if (at > fixed_end || c.length > fixed_end - at) damaged(row_page_.number(), "a fixed column lies outside its row");
    out = row.subspan(at, c.length);
    return true;
  }
  if (c.var_index >= var_count_) return false;
  out = row.subspan(var_offsets_[c.var_index], var_offsets_[c.var_index + 1] - var_offsets_[c.var_index]);
  return true;
}

bool RowCursor::stored_bytes(size_t position, std::span<const uint8_t>& out) const {
  const Column& c = def_.columns.at(position);
  return c.type() != ColumnType::kBoolean && null_bit(c.number) && column_bytes(c, out);
}

Value RowCursor::value(size_t position) {
  const Column& c = def_.columns.at(position);
  Value v;
  bool present = null_bit(c.number);
  if (c.calculated()) {
    std::span<const uint8_t> bytes;
    if (present && column_bytes(c, bytes)) decode_calculated(c, bytes, scratch_[position], v);
    return v;
  }
  if (c.type() == ColumnType::kBoolean) {
    v.kind = ValueKind::kBoolean;
    v.boolean = present;
    return v;
  }
  std::span<const uint8_t> bytes;
  if (!present || !column_bytes(c, bytes)) return v;
  decode(c, c.type_code, bytes, scratch_[position], v);
  return v;
}

Value RowCursor::value_prefix(size_t position, size_t memo_chars, bool& cut) {
  cut = false;
  const Column& c = def_.columns.at(position);
  if ((c.type() != ColumnType::kMemo && c.type() != ColumnType::kOle) || c.calculated()) return value(position);
  Value v;
  std::span<const uint8_t> bytes;
  if (!null_bit(c.number) || !column_bytes(c, bytes)) return v;
  if (c.type() == ColumnType::kOle) {
    v.kind = ValueKind::kBinary;
    long_raw_.clear();
    if (!bytes.empty()) v.integer = read_long_value_prefix(cache_, bytes, row_page_.number(), 0, long_raw_);
    cut = v.integer > 0;
    return v;
  }
  // A character takes at most three stored bytes (compressed Jet 4 text with
  // a mode switch before it); four leaves room for a character cut in two.
  const size_t limit = memo_chars < SIZE_MAX / 4 - 1 ? 4 * (memo_chars + 1) : SIZE_MAX;
  long_raw_.clear();
  if (!bytes.empty()) cut = read_long_value_prefix(cache_, bytes, row_page_.number(), limit, long_raw_) > long_raw_.size();
  decode_text(c, {reinterpret_cast<const uint8_t*>(long_raw_.data()), long_raw_.size()}, scratch_[position], v);
  return v;
}

}  // namespace jet
