// The page-level pieces of the fixture builder: the output file, sets of
// pages that become usage maps, pages of rows (data and long-value pages) and
// the index tree writer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

constexpr uint32_t kPageSize = 4096;
// 2 GB of 4 KB pages: the largest file Jet 4 addresses.
constexpr uint32_t kMaxPages = 0x80000;

using PageBuf = std::array<uint8_t, kPageSize>;

// Hands out page numbers in file order and writes pages wherever they lie,
// so a page can be written after later ones (a leaf waits for its successor).
class PageFile {
 public:
  explicit PageFile(const std::filesystem::path& path);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  uint32_t allocate();
  uint32_t count() const { return next_; }
  void write(uint32_t page, const PageBuf& bytes);
  void close();

 private:
  int fd_ = -1;
  uint32_t next_ = 0;
};

// Pages of one structure, one bit each, in a bitmap that grows with the file.
class PageSet {
 public:
  void add(uint32_t page);
  bool empty() const { return first_ > last_; }
  uint32_t first() const { return first_; }
  uint32_t last() const { return last_; }
  bool has(uint32_t page) const { return page / 8 < bits_.size() && (bits_[page / 8] >> (page % 8) & 1); }

 private:
  std::vector<uint8_t> bits_;
  uint32_t first_ = UINT32_MAX, last_ = 0;
};

// The row of a usage map for `set`: inline (start page and bitmap) when it is
// short enough and `reference` is false, else a list of bitmap pages, which
// are allocated and written here.
std::string usage_map_row(PageFile& file, const PageSet& set, bool reference);
// The database-wide map, where a set bit means a free page: every page past
// the end of the file. Call it last; it may add bitmap pages (always when
// `reference`, else only when the file is too big for an inline map).
std::string global_map_row(PageFile& file, bool reference);

// A data or long-value page being filled: rows from the end down, the slot
// table from the header up.
class RowPage {
 public:
  // `owner` is the table definition page; 0 makes a long-value page.
  explicit RowPage(uint32_t owner = 0) : owner_(owner) {}
  bool open() const { return number_ != 0; }
  uint32_t number() const { return number_; }
  bool fits(size_t length) const;
  void start(uint32_t number);
  // Adds a row and returns its slot; fits() must have said yes.
  uint8_t add(const std::string& row);
  void flush(PageFile& file);

 private:
  uint32_t owner_;
  uint32_t number_ = 0;
  PageBuf buf_{};
  uint16_t rows_ = 0;
  uint32_t low_ = 0;  // the lowest row start so far
};

constexpr size_t kMaxRowLength = kPageSize - 14 - 2;

// One index tree, fed its entries in key order (or sorted here first when
// the table is small enough to hold them). Leaves are written as they fill;
// only one entry per page waits for the node levels.
class IndexWriter {
 public:
  IndexWriter(PageFile& file, uint32_t tdef_page, bool buffer_all, bool unique, std::string name);
  void add(std::string key, uint32_t page, uint8_t row);
  // Writes everything still held and returns the root page.
  uint32_t finish();
  const PageSet& pages() const { return pages_; }
  uint64_t distinct_keys() const { return distinct_; }

 private:
  struct Entry {
    std::string bytes;  // key, then the 4-byte row pointer (and a child pointer on nodes)
    size_t key_length;
  };
  void append(Entry e);
  void write_leaf(uint32_t next);
  uint32_t write_nodes(std::vector<std::pair<Entry, uint32_t>> children);

  PageFile* file_;
  uint32_t tdef_;
  bool buffer_all_, unique_;
  std::string name_;
  std::vector<Entry> held_;  // buffered entries, or the leaf being filled
  std::vector<std::pair<Entry, uint32_t>> leaves_;  // each written leaf's last entry
  uint32_t leaf_page_ = 0, prev_leaf_ = 0;
  size_t leaf_bytes_ = 0;
  std::string last_key_;
  bool any_ = false;
  uint64_t distinct_ = 0;
  PageSet pages_;
};

}  // namespace fixture
