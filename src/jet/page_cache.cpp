/*
 * Serves decoded pages from a map ordered by recent use, and reads the file on a miss. Three
 * sources are kept apart: cached pages, which the budget bounds; pinned pages, which stand in for
 * the file until they are let go; and the file itself. Bit vectors answer the common "not here"
 * case before a map is searched, so each change to a map must change its bits as well.
 */
#include "jet/page_cache.h"

#include <cstring>
#include <stdexcept>

#include "jet/error.h"

namespace jet {
namespace {

void set_bit(std::vector<bool>& bits, uint32_t number, bool value) {
  if (number >= bits.size()) {
    // A number past the end already reads as false, so clearing it needs no growth.
    if (!value) return;
    bits.resize(size_t{number} + 1);
  }
  bits[number] = value;
}

// Idle page buffers kept for the next reads: a scan's run of pages, and the
// pages a bounded cache let go.
constexpr size_t kIdleBuffers = 64;

}  // namespace

PageCache::PageCache(PageFile& file, const Header& header, size_t budget_pages)
    : file_(file),
      header_(header),
      format_(header.format),
      budget_(budget_pages),
      buffers_(PagePool::make(header.format->page_size, kIdleBuffers)) {
  clear();
}

bool PageCache::revalidate() {
  if (file_.version() == file_version_) return false;
  clear();
  return true;
}

void PageCache::clear() {
  // The version is taken before the size because a file on disk refreshes its known size inside
  // version(). In the other order, the page count could come from a stale size.
  file_version_ = file_.version();
  pages_.clear();
  lru_.clear();
  uint64_t pages = file_.size() / format_->page_size;
  // A partial page at the end is not counted: 10000 bytes in pages of 4096 give 2 pages.
  page_count_ = pages > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pages);
  cached_bits_.assign(page_count_, false);
}

void PageCache::drop_least_recent() {
  // The bit and the map entry are cleared while the list still holds the number, so the pop comes
  // last.
  set_bit(cached_bits_, lru_.back(), false);
  pages_.erase(lru_.back());
  lru_.pop_back();
}

void PageCache::set_budget(size_t pages) {
  // Zero becomes one because page() drops an entry before adding its own, and an empty list has
  // none to drop.
  budget_ = pages == 0 ? 1 : pages;
  while (pages_.size() > budget_) drop_least_recent();
}

void PageCache::update(uint32_t number, std::shared_ptr<const uint8_t[]> decoded) {
  if (!cached(number)) return;
  auto it = pages_.find(number);
  // The pointer is swapped and the old bytes stay untouched, so a Page handed out earlier still
  // shows the former contents.
  if (it != pages_.end()) it->second.data = std::move(decoded);
}

void PageCache::pin(uint32_t number, std::shared_ptr<const uint8_t[]> decoded) {
  if (cached(number)) update(number, decoded);
  pinned_[number] = std::move(decoded);
  set_bit(pinned_bits_, number, true);
}

void PageCache::unpin(uint32_t number, const uint8_t* decoded) {
  auto it = pinned_.find(number);
  // The buffer is compared because the page may have been pinned again meanwhile: after pin(7, A)
  // and pin(7, B), unpinning 7 with A leaves B in place.
  if (it != pinned_.end() && it->second.get() == decoded) {
    pinned_.erase(it);
    set_bit(pinned_bits_, number, false);
  }
}

Page PageCache::page(uint32_t number) {
  if (cached(number)) {
    auto it = pages_.find(number);
    // Splicing moves the list node without invalidating the iterator stored in the entry.
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return Page(it->second.data, format_->page_size, number);
  }
  // Reading comes before dropping, so a failed read leaves the cache as it was.
  std::shared_ptr<const uint8_t[]> data = read_page(number);
  if (pages_.size() >= budget_) drop_least_recent();
  lru_.push_front(number);
  pages_.emplace(number, Entry{data, lru_.begin()});
  set_bit(cached_bits_, number, true);
  return Page(std::move(data), format_->page_size, number);
}

Page PageCache::peek(uint32_t number) {
  // The page keeps its place in the order of use, unlike in page().
  if (cached(number)) return Page(pages_.find(number)->second.data, format_->page_size, number);
  return Page(read_page(number), format_->page_size, number);
}

void PageCache::read_run(uint32_t first, uint32_t count, std::span<uint8_t> out) {
  const size_t page_size = format_->page_size;
  if (count == 0 || out.size() != size_t{count} * page_size) throw std::logic_error("read_run: wrong buffer size");
  // The subtraction avoids the overflow that first + count could have. The error names the first
  // missing page: with 100 pages, a run of 5 from 98 reports page 100.
  if (first >= page_count_ || count > page_count_ - first) past_end(first >= page_count_ ? first : page_count_);
  file_.read(uint64_t{first} * page_size, out);
  for (uint32_t k = 0; k < count; ++k) decode(out.subspan(k * page_size, page_size), first + k);
  // Pinned pages are held decoded, so they are copied in after the decoding loop; before it, they
  // would be decoded a second time.
  if (pinned_.empty()) return;
  for (uint32_t k = 0; k < count; ++k) {
    if (!pinned(first + k)) continue;
    auto it = pinned_.find(first + k);
    if (it != pinned_.end()) std::memcpy(out.data() + size_t{k} * page_size, it->second.get(), page_size);
  }
}

void PageCache::read_run(uint32_t first, std::span<uint8_t* const> pages) {
  const size_t page_size = format_->page_size;
  const auto count = static_cast<uint32_t>(pages.size());
  if (count == 0) throw std::logic_error("read_run: no page");
  if (first >= page_count_ || count > page_count_ - first) past_end(first >= page_count_ ? first : page_count_);
  file_.read_scattered(uint64_t{first} * page_size, pages, page_size);
  for (uint32_t k = 0; k < count; ++k) decode({pages[k], page_size}, first + k);
  if (pinned_.empty()) return;
  for (uint32_t k = 0; k < count; ++k) {
    if (!pinned(first + k)) continue;
    auto it = pinned_.find(first + k);
    if (it != pinned_.end()) std::memcpy(pages[k], it->second.get(), page_size);
  }
}

void PageCache::past_end(uint32_t number) const {
  // A file cut short shows here first; the window names the file.
  try {
    damaged(number, "a reference points past the end of the file (" + std::to_string(page_count_) + " pages)");
  } catch (Error& e) {
    e.set_file(file_.name());
    throw;
  }
}

void PageCache::decode(std::span<uint8_t> bytes, uint32_t number) const {
  // Page 0 is left as read, and a key of 0 means that no page is encoded.
  if (number != 0 && header_.encoding_key != 0) toggle_page_encoding(bytes, number, header_.encoding_key);
}

std::shared_ptr<const uint8_t[]> PageCache::read_page(uint32_t number) {
  // This check precedes the pinned lookup, so a pinned page beyond `page_count_` is refused until
  // clear() counts the file again.
  if (number >= page_count_) past_end(number);
  if (pinned(number)) {
    auto it = pinned_.find(number);
    if (it != pinned_.end()) return it->second;
  }
  std::shared_ptr<uint8_t[]> data = buffers_->take();
  std::span<uint8_t> bytes(data.get(), format_->page_size);
  file_.read(uint64_t{number} * format_->page_size, bytes);
  decode(bytes, number);
  return data;
}

}  // namespace jet
