/*
 * Writes the pages of a database file: rows, usage maps and index trees. Page numbers come from
 * one growing counter in PageFile, and a page may be written long after its number was taken,
 * which lets linked pages name each other. RowPage collects rows in memory until flush, while
 * IndexWriter sends out each leaf as it fills and builds the node levels in finish. Usage maps are
 * made from finished page sets, and the map of free pages has to come after every other
 * allocation, because it marks all that lies past the end of the file.
 */
#include "fixture_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fixture_encode.h"

namespace fixture {
namespace {

constexpr uint32_t kBitsPerBitmapPage = (kPageSize - 4) * 8;
// One bitmap page covers 4092 * 8 = 32736 pages, so the 524288 pages of a full file need 17, the
// last one barely used.
constexpr size_t kBitmapPages = (kMaxPages + kBitsPerBitmapPage - 1) / kBitsPerBitmapPage;
constexpr size_t kInlineBitmapBytes = 512;
// The bytes from 0x1B up to here hold one bit per possible entry end; the largest offset, 3616,
// falls in byte 0x1DF, the last before the entries.
constexpr uint32_t kEntryArea = 0x1E0;
constexpr size_t kEntrySpace = kPageSize - kEntryArea;

void put_be(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

void append_be(std::string& s, uint32_t v, int bytes) {
  uint8_t b[4];
  put_be(b, v, bytes);
  s.append(reinterpret_cast<const char*>(b), static_cast<size_t>(bytes));
}

}  // namespace

PageFile::PageFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
}

PageFile::~PageFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint32_t PageFile::allocate() {
  if (next_ >= kMaxPages) throw std::runtime_error("the database would pass the 2 GB limit of the format");
  return next_++;
}

void PageFile::write(uint32_t page, const PageBuf& bytes) {
  off_t at = static_cast<off_t>(page) * kPageSize;
  // pwrite may take only part of the page, so the loop goes on from where it stopped.
  for (size_t done = 0; done < kPageSize;) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, kPageSize - done, at + static_cast<off_t>(done));
    if (n <= 0) throw std::runtime_error(std::string("cannot write a fixture page: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

void PageFile::close() {
  // Sizing the file by the counter gives it its full length even when the last page allocated was
  // never written; such a page reads as zeros.
  if (::ftruncate(fd_, static_cast<off_t>(next_) * kPageSize) != 0 || ::close(fd_) != 0) {
    fd_ = -1;
    throw std::runtime_error("cannot finish the fixture file");
  }
  fd_ = -1;
}

void PageSet::add(uint32_t page) {
  // Doubling keeps the cost low as pages are added one at a time, and the other operand covers the
  // first page and big jumps.
  if (page / 8 >= bits_.size()) bits_.resize(std::max<size_t>(page / 8 + 1, bits_.size() * 2));
  bits_[page / 8] |= static_cast<uint8_t>(1u << (page % 8));
  first_ = std::min(first_, page);
  last_ = std::max(last_, page);
}

std::string usage_map_row(PageFile& file, const PageSet& set, bool reference) {
  std::string row;
  // The start is rounded down to a multiple of 8: pages 21 to 40 give start 16 and a span of 4
  // bytes, with page 21 at bit 5.
  uint32_t start = set.empty() ? 0 : set.first() & ~7u;
  size_t span = set.empty() ? 0 : (set.last() - start) / 8 + 1;
  if (!reference && span <= kInlineBitmapBytes) {
    row.push_back('\0');
    append32(row, start);
    // Even an empty set gets 64 bytes, so the shortest inline row is 5 + 64 = 69 bytes, as long as
    // a row listing 17 bitmap pages.
    std::string bits(std::max<size_t>(span, 64), '\0');
    for (uint32_t p = start; !set.empty() && p <= set.last(); ++p)
      if (set.has(p)) bits[(p - start) / 8] |= static_cast<char>(1u << ((p - start) % 8));
    return row + bits;
  }
  row.push_back('\x01');
  for (size_t i = 0; i < kBitmapPages; ++i) {
    uint32_t lo = static_cast<uint32_t>(i * kBitsPerBitmapPage);
    // A stretch holding no page of the set costs no bitmap page; its place in the list stays, as
    // 0, because position tells which pages an entry covers.
    if (set.empty() || set.last() < lo || set.first() >= lo + kBitsPerBitmapPage) {
      append32(row, 0);
      continue;
    }
    PageBuf page{};
    page[0] = 0x05;
    page[1] = 0x01;
    for (uint32_t p = std::max(lo, set.first()); p <= set.last() && p < lo + kBitsPerBitmapPage; ++p)
      if (set.has(p)) page[4 + (p - lo) / 8] |= static_cast<uint8_t>(1u << ((p - lo) % 8));
    uint32_t number = file.allocate();
    file.write(number, page);
    append32(row, number);
  }
  return row;
}

std::string global_map_row(PageFile& file, bool reference) {
  if (!reference && file.count() <= 8 * (kMaxRowLength - 5 - 64)) {
    std::string row(5, '\0');
    // The 8 extra bytes leave free pages to mark past the end: 1000 pages give 133 bytes, with
    // bits 1000 to 1063 set.
    size_t bytes = std::max<size_t>(64, file.count() / 8 + 8);
    std::string bits(bytes, '\0');
    for (size_t p = file.count(); p < bytes * 8; ++p) bits[p / 8] |= static_cast<char>(1u << (p % 8));
    return row + bits;
  }
  // The bitmap pages lengthen the file they describe, so they are counted too: 32736 pages would
  // fit one bitmap, but with the bitmap itself there are 32737 and two are needed.
  size_t chunks = 1;
  while (chunks * kBitsPerBitmapPage < file.count() + chunks) ++chunks;
  std::vector<uint32_t> numbers;
  // All are allocated before any bit is set, so that file.count() is final below; otherwise a
  // later bitmap page would be marked free.
  for (size_t i = 0; i < chunks; ++i) numbers.push_back(file.allocate());
  std::string row(1, '\x01');
  for (size_t i = 0; i < kBitmapPages; ++i) {
    if (i >= chunks) {
      append32(row, 0);
      continue;
    }
    PageBuf page{};
    page[0] = 0x05;
    page[1] = 0x01;
    uint32_t lo = static_cast<uint32_t>(i * kBitsPerBitmapPage);
    for (uint32_t p = std::max(lo, file.count()); p < lo + kBitsPerBitmapPage; ++p)
      page[4 + (p - lo) / 8] |= static_cast<uint8_t>(1u << ((p - lo) % 8));
    file.write(numbers[i], page);
    append32(row, numbers[i]);
  }
  return row;
}

// The sum is the 14-byte header, the slots with the new one, the rows so far and the new row; an
// empty page thus takes at most 4080 bytes. The limit of 255 rows keeps each slot number within a
// byte.
bool RowPage::fits(size_t length) const {
  return open() && rows_ < 255 && 14 + 2 * (size_t{rows_} + 1) + (kPageSize - low_) + length <= kPageSize;
}

void RowPage::start(uint32_t number) {
  number_ = number;
  buf_.fill(0);
  rows_ = 0;
  low_ = kPageSize;
}

uint8_t RowPage::add(const std::string& row) {
  if (!fits(row.size())) throw std::logic_error("a row was added to a page it does not fit");
  // Rows of 100 and then 50 bytes start at 3996 and 3946, and the slot stores that start.
  low_ -= static_cast<uint32_t>(row.size());
  std::memcpy(buf_.data() + low_, row.data(), row.size());
  put16(buf_.data() + 14 + 2 * rows_, low_);
  return static_cast<uint8_t>(rows_++);
}

void RowPage::flush(PageFile& file) {
  if (!open()) return;
  buf_[0] = 0x01;
  buf_[1] = 0x01;
  put16(buf_.data() + 2, static_cast<uint32_t>(kPageSize - 14 - 2 * rows_ - (kPageSize - low_)));
  if (owner_ == 0)
    std::memcpy(buf_.data() + 4, "LVAL", 4);
  else
    put32(buf_.data() + 4, owner_);
  put16(buf_.data() + 12, rows_);
  file.write(number_, buf_);
  // Number 0 means closed: another flush does nothing and fits() refuses rows until start() is
  // called.
  number_ = 0;
}

IndexWriter::IndexWriter(PageFile& file, uint32_t tdef_page, bool buffer_all, bool unique, std::string name)
    : file_(&file), tdef_(tdef_page), buffer_all_(buffer_all), unique_(unique), name_(std::move(name)) {}

void IndexWriter::add(std::string key, uint32_t page, uint8_t row) {
  Entry e{std::move(key), 0};
  e.key_length = e.bytes.size();
  // Page and row follow the key high byte first, so sorting whole entries orders equal keys by
  // page and then by row.
  append_be(e.bytes, page, 3);
  e.bytes.push_back(static_cast<char>(row));
  if (buffer_all_)
    held_.push_back(std::move(e));
  else
    append(std::move(e));
}

void IndexWriter::append(Entry e) {
  std::string key = e.bytes.substr(0, e.key_length);
  if (any_) {
    // Node entries are taken from the last entry of each leaf, so keys out of order would break
    // the search; equal keys pass unless the index is unique.
    if (key < last_key_ || (key == last_key_ && unique_))
      throw std::runtime_error("index " + name_ + ": keys out of order or repeated in a unique index");
  }
  if (!any_ || key != last_key_) ++distinct_;
  any_ = true;
  last_key_ = key;
  if (leaf_page_ == 0) {
    leaf_page_ = file_->allocate();
    pages_.add(leaf_page_);
  }
  if (leaf_bytes_ + e.bytes.size() > kEntrySpace) {
    // The successor's number is needed before this leaf can be written, since the leaf stores a
    // link to it.
    uint32_t next = file_->allocate();
    pages_.add(next);
    write_leaf(next);
    prev_leaf_ = leaf_page_;
    leaf_page_ = next;
  }
  leaf_bytes_ += e.bytes.size();
  held_.push_back(std::move(e));
}

void IndexWriter::write_leaf(uint32_t next) {
  PageBuf page{};
  page[0] = 0x04;
  page[1] = 0x01;
  put16(page.data() + 2, static_cast<uint32_t>(kEntrySpace - leaf_bytes_));
  put32(page.data() + 4, tdef_);
  put32(page.data() + 0x0C, prev_leaf_);
  put32(page.data() + 0x10, next);
  size_t at = 0;
  for (const Entry& e : held_) {
    std::memcpy(page.data() + kEntryArea + at, e.bytes.data(), e.bytes.size());
    at += e.bytes.size();
    // The bit marks where an entry ends, not where it starts: a first entry of 9 bytes sets bit 1
    // of byte 0x1C.
    page[0x1B + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
  file_->write(leaf_page_, page);
  if (!held_.empty()) leaves_.push_back({held_.back(), leaf_page_});
  held_.clear();
  leaf_bytes_ = 0;
}

// Builds one level per pass, from the leaves up, until a single page is left, the root. The list
// of children must not be empty.
uint32_t IndexWriter::write_nodes(std::vector<std::pair<Entry, uint32_t>> children) {
  while (children.size() > 1) {
    size_t widest = 0;
    for (const auto& c : children) widest = std::max(widest, c.first.bytes.size() + 4);
    // Sized by the widest entry so that any mix fits: 13-byte entries give 278 + 1 = 279 children
    // a page, and 300 children go on two pages of 150.
    size_t per_page = kEntrySpace / widest + 1;  // entries plus the tail child
    size_t pages = (children.size() + per_page - 1) / per_page;
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < pages; ++i) {
      numbers.push_back(file_->allocate());
      pages_.add(numbers.back());
    }
    std::vector<std::pair<Entry, uint32_t>> parents;
    size_t at_child = 0;
    for (size_t i = 0; i < pages; ++i) {
      // Spread the children evenly so that every page has at least two.
      size_t take = children.size() / pages + (i < children.size() % pages ? 1 : 0);
      PageBuf page{};
      page[0] = 0x03;
      page[1] = 0x01;
      put32(page.data() + 4, tdef_);
      put32(page.data() + 0x0C, i ? numbers[i - 1] : 0);
      put32(page.data() + 0x10, i + 1 < pages ? numbers[i + 1] : 0);
      page[0x1A] = 0x01;
      size_t at = 0;
      for (size_t k = 0; k + 1 < take; ++k) {
        const auto& [entry, child] = children[at_child + k];
        std::string bytes = entry.bytes;
        append_be(bytes, child, 4);
        std::memcpy(page.data() + kEntryArea + at, bytes.data(), bytes.size());
        at += bytes.size();
        page[0x1B + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
      }
      // The last child has no entry on this page, only a pointer in the header; its entry moves up
      // to stand for the whole page in the next level.
      const auto& tail = children[at_child + take - 1];
      put32(page.data() + 0x14, tail.second);
      put16(page.data() + 2, static_cast<uint32_t>(kEntrySpace - at));
      file_->write(numbers[i], page);
      parents.push_back({tail.first, numbers[i]});
      at_child += take;
    }
    children = std::move(parents);
  }
  return children.front().second;
}

uint32_t IndexWriter::finish() {
  if (buffer_all_) {
    // The entries are moved out first because append() uses held_ for the leaf being filled.
    std::vector<Entry> all = std::move(held_);
    held_.clear();
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.bytes < b.bytes; });
    for (Entry& e : all) append(std::move(e));
  }
  // An index without entries still gets one empty leaf, so there is always a root page to return.
  if (leaf_page_ == 0) {
    leaf_page_ = file_->allocate();
    pages_.add(leaf_page_);
  }
  write_leaf(0);
  if (leaves_.size() <= 1) return leaf_page_;
  return write_nodes(std::move(leaves_));
}

}  // namespace fixture
