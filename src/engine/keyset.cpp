#include "engine/keyset.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "jet/database.h"
#include "jet/error.h"

namespace engine {
namespace {

// Position of the k-th set bit (k from 0) of a 256-bit mask that has one.
uint16_t nth_live_slot(const std::array<uint64_t, 4>& live, size_t k) {
  for (size_t w = 0; w < live.size(); ++w) {
    uint64_t word = live[w];
    const auto here = static_cast<size_t>(std::popcount(word));
    if (k >= here) {
      k -= here;
      continue;
    }
    for (; k > 0; --k) word &= word - 1;  // drop the lowest set bits
    return static_cast<uint16_t>(w * 64 + static_cast<size_t>(std::countr_zero(word)));
  }
  return 0;  // not reached: k is below the mask's count
}

bool first_slots_only(const std::array<uint64_t, 4>& live, size_t count) {
  for (size_t w = 0; w < live.size(); ++w) {
    const size_t bits = count > w * 64 ? std::min<size_t>(count - w * 64, 64) : 0;
    const uint64_t want = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    if (live[w] != want) return false;
  }
  return true;
}

}  // namespace

// The scope lives in the body, so when the count throws it ends before the
// database it locks goes with the members.
Keyset::Keyset(std::unique_ptr<jet::Database> db, const jet::CatalogObject& table)
    : db_(std::move(db)), table_name_(table.name) {
  jet::ReadScope scope(*db_);
  def_ = std::make_unique<jet::TableDef>(db_->table_def(table));
  reader_ = std::make_unique<jet::RowCursor>(db_->rows(*def_));
  count_version_ = db_->file().version();
  seen_version_ = count_version_;
  count_pages(kFirstCountPages);
}

Keyset::~Keyset() = default;

bool Keyset::count_more(size_t pages) {
  jet::ReadScope scope(*db_);
  count_pages(pages);
  return counted();
}

std::optional<bool> Keyset::try_count_more(size_t pages) {
  jet::ReadScope scope(*db_, std::try_to_lock);
  if (!scope.held()) return std::nullopt;
  count_pages(pages);
  return counted();
}

void Keyset::count_all() {
  while (!count_more(SIZE_MAX)) {
  }
}

// Called under the shared lock. The slot tables of one committed state are
// counted: a count that began before a write starts over, from the usage map
// as it is now.
void Keyset::count_pages(size_t pages) {
  if (counted()) return;
  const uint64_t version = db_->file().version();
  if (version != count_version_) {
    reader_ = std::make_unique<jet::RowCursor>(db_->rows(*def_));
    count_version_ = version;
    count_next_ = 0;
    rows_ = 0;
    pages_.clear();
    holes_.clear();
    current_ = static_cast<size_t>(-1);
    current_live_ = false;
  }
  std::array<uint64_t, 4> live{};
  const std::span<const uint32_t> candidates = reader_->data_pages();
  const size_t end = candidates.size() - count_next_ > pages ? count_next_ + pages : candidates.size();
  bool full = false;
  for (; count_next_ < end && !full; ++count_next_) {
    const uint32_t page = candidates[count_next_];
    // A damaged page is thrown, not skipped: the rows before it are not the
    // whole table, and a shorter table shown without a word may be emptied.
    ++pages_counted_;
    reader_->live_slots_at(count_next_, live);
    size_t here = 0;
    for (uint64_t word : live) here += static_cast<size_t>(std::popcount(word));
    if (here == 0) continue;
    // More than a file of 2 GB can hold; the running counts are 32-bit.
    full = rows_ + here > UINT32_MAX;
    if (full) continue;
    const auto entry = static_cast<uint32_t>(pages_.size());
    pages_.push_back({page, static_cast<uint32_t>(rows_)});
    if (!first_slots_only(live, here)) holes_.push_back({entry, live});
    rows_ += here;
  }
  reader_->end_scan();  // between slices the keyset only seeks
  if (!full && count_next_ < candidates.size()) return;
  count_next_ = kCountDone;
  pages_.shrink_to_fit();
  holes_.shrink_to_fit();
}

jet::RowId Keyset::location(size_t index) const {
  if (index >= rows_) return {};
  auto after = std::upper_bound(pages_.begin(), pages_.end(), index,
                                [](size_t i, const PageEntry& e) { return i < e.rows_before; });
  const auto entry = static_cast<uint32_t>(after - pages_.begin() - 1);
  const size_t k = index - pages_[entry].rows_before;
  auto hole = std::lower_bound(holes_.begin(), holes_.end(), entry,
                               [](const HoleMask& h, uint32_t e) { return h.entry < e; });
  if (hole == holes_.end() || hole->entry != entry) return {pages_[entry].page, static_cast<uint16_t>(k)};
  return {pages_[entry].page, nth_live_slot(hole->live, k)};
}

bool Keyset::seek(size_t index) {
  if (index == current_) return current_live_;
  jet::ReadScope scope(*db_);
  current_ = static_cast<size_t>(-1);  // stays so if the read below throws
  current_live_ = false;
  const bool live = index < rows_ && reader_->seek(location(index));
  current_ = index;
  current_live_ = live;
  return live;
}

bool Keyset::reread() {
  pass_.reset();
  pass_ = std::make_unique<jet::ReadScope>(*db_);
  return start_pass();
}

std::optional<bool> Keyset::try_reread() {
  pass_.reset();
  auto scope = std::make_unique<jet::ReadScope>(*db_, std::try_to_lock);
  if (!scope->held()) return std::nullopt;
  pass_ = std::move(scope);
  return start_pass();
}

// The shared lock is held first, then the version read: a commit cannot slip
// in between the check and the rows this pass reads.
bool Keyset::start_pass() {
  current_ = static_cast<size_t>(-1);
  current_live_ = false;
  const uint64_t version = db_->file().version();
  const bool changed = version != seen_version_;
  seen_version_ = version;
  return changed;
}

const std::string& Keyset::file_name() const { return db_->file_name(); }

void Keyset::end_pass() { pass_.reset(); }

jet::Value Keyset::value(size_t column) {
  if (!current_live_ || column >= def_->columns.size()) return {};
  jet::ReadScope scope(*db_);
  return reader_->value(column);
}

jet::Value Keyset::value_prefix(size_t column, size_t memo_chars, bool& cut) {
  cut = false;
  if (!current_live_ || column >= def_->columns.size()) return {};
  jet::ReadScope scope(*db_);
  return reader_->value_prefix(column, memo_chars, cut);
}

size_t Keyset::located_bytes() const {
  return pages_.capacity() * sizeof(PageEntry) + holes_.capacity() * sizeof(HoleMask);
}

}  // namespace engine
