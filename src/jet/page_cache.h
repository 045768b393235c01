// One bounded cache of decoded pages over a PageFile. Every page the engine
// looks at comes through here: the page number is checked against the file,
// encoded pages are decoded once, and the least recently used pages are
// dropped past a fixed budget so a long scan does not keep the file in memory.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "jet/header.h"
#include "jet/page_file.h"
#include "jet/page_pool.h"

namespace jet {

// A decoded page. Holding it keeps its bytes alive even after the cache
// dropped the page.
class Page {
 public:
  Page() = default;
  Page(std::shared_ptr<const uint8_t[]> data, uint32_t size, uint32_t number)
      : data_(std::move(data)), size_(size), number_(number) {}

  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  const uint8_t* data() const { return data_.get(); }
  uint32_t size() const { return size_; }
  uint32_t number() const { return number_; }
  uint8_t type() const { return data_[0]; }

 private:
  std::shared_ptr<const uint8_t[]> data_;
  uint32_t size_ = 0;
  uint32_t number_ = 0;
};

class PageCache {
 public:
  static constexpr size_t kDefaultBudgetPages = 4096;

  PageCache(PageFile& file, const Header& header, size_t budget_pages = kDefaultBudgetPages);

  const Format& format() const { return *format_; }
  const Header& header() const { return header_; }
  uint32_t page_size() const { return format_->page_size; }
  uint32_t page_count() const { return page_count_; }
  PageFile& file() { return file_; }

  // The decoded page; a page number past the end of the file is error 3049.
  Page page(uint32_t number);
  // The same, but a page not cached already is not kept: for one pass over
  // many pages (counting a table's rows) that should neither hold them nor
  // push out the pages in use.
  Page peek(uint32_t number);
  // Reads `count` consecutive pages from `first` on into `out` (count pages
  // long), decoded as page() decodes them, without caching them: for a scan
  // that reads runs of pages with one read each. A page past the end of the
  // file is error 3049.
  void read_run(uint32_t first, uint32_t count, std::span<uint8_t> out);
  // The same into one buffer of page_size() bytes a page, with one read.
  void read_run(uint32_t first, std::span<uint8_t* const> pages);
  // The page buffers the cache reads into, for a reader or a write that
  // wants its own (they go back to it when let go).
  const std::shared_ptr<PagePool>& buffers() const { return buffers_; }
  // True when the page is cached now.
  bool cached(uint32_t number) const { return number < cached_bits_.size() && cached_bits_[number]; }
  // Pages held now (at most the budget).
  size_t cached_pages() const { return pages_.size(); }
  size_t budget() const { return budget_; }
  // Keeps at most `pages` pages (at least one) from now on, dropping the
  // least recently used beyond them: caches of threads that read one file
  // at once share one budget.
  void set_budget(size_t pages);

  // Drops every cached page and rereads the file size (after the file changed).
  void clear();
  // A write of this process put `decoded` in the file as page `number`: a
  // cached copy of the page is replaced by it.
  void update(uint32_t number, std::shared_ptr<const uint8_t[]> decoded);
  // Pages a write of this process hands to a background writer: until
  // unpinned, each is served from `decoded` and never read from the file,
  // where its write may be under way (a run read is patched with them).
  // clear() keeps them.
  void pin(uint32_t number, std::shared_ptr<const uint8_t[]> decoded);
  // Lets the page go when `decoded` is still what is held for it.
  void unpin(uint32_t number, const uint8_t* decoded);
  // Drops the cached pages only when the file was written since they were
  // read (by this process or another), so a view of rows sees deletions;
  // true when it dropped them.
  bool revalidate();

 private:
  struct Entry {
    std::shared_ptr<const uint8_t[]> data;
    std::list<uint32_t>::iterator lru;
  };

  std::shared_ptr<const uint8_t[]> read_page(uint32_t number);
  bool pinned(uint32_t number) const { return number < pinned_bits_.size() && pinned_bits_[number]; }
  void drop_least_recent();
  [[noreturn]] void past_end(uint32_t number) const;
  void decode(std::span<uint8_t> bytes, uint32_t number) const;

  PageFile& file_;
  Header header_;
  const Format* format_;
  uint32_t page_count_;
  uint64_t file_version_ = 0;
  size_t budget_;
  std::unordered_map<uint32_t, Entry> pages_;
  std::list<uint32_t> lru_;  // most recently used first
  std::unordered_map<uint32_t, std::shared_ptr<const uint8_t[]>> pinned_;
  // Which pages are in pages_ and in pinned_, a bit a page: most pages a
  // scan or a write asks about are in neither.
  std::vector<bool> cached_bits_, pinned_bits_;
  std::shared_ptr<PagePool> buffers_;
};

}  // namespace jet
