/*
 * Decodes the in-row part of a memo or OLE value and follows it to the bytes. The first header
 * word holds two placement flags over a 30-bit length; the second is a pointer with the page
 * number in its upper 24 bits and the row in its lower 8. One walker collects row addresses and
 * the other appends data, and both fetch chained rows through lval_row, which checks page and row
 * before it reads the slot.
 */
#include "jet/long_value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"

namespace jet {
namespace {

// The top two bits of the word choose the placement and the rest is the length: 0x80000005 is five
// bytes inline, 0x40000005 five bytes in one row, and 0x00000005 five bytes along a chain.
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
constexpr uint32_t kInline = 0x80000000;
constexpr uint32_t kSingleRow = 0x40000000;

// The span points into the page that `holder` keeps alive, so it is good only until `holder` is
// assigned again. Callers finish with one row before they fetch the next.
std::span<const uint8_t> lval_row(PageCache& cache, uint32_t page_number, uint8_t row, Page& holder) {
  holder = cache.page(page_number);
  check_long_value_rows(holder, cache.format(), {&row, 1});
  Slot slot = read_slot(holder, cache.format(), row);
  return holder.bytes().subspan(slot.start, slot.end - slot.start);
}

}  // namespace

bool is_long_value_page(const Page& page) {
  return page.type() == kDataPage && std::memcmp(page.data() + 4, "LVAL", 4) == 0;
}

void check_long_value_rows(const Page& page, const Format& format, std::span<const uint8_t> rows) {
  if (!is_long_value_page(page))
    damaged(page.number(), "a memo or OLE value points to a page that holds no long values");
  uint16_t count = slot_count(page, format);
  for (uint8_t r : rows)
    if (r >= count) damaged(page.number(), "a memo or OLE value points to a missing row");
}

std::vector<PageRow> long_value_rows(PageCache& cache, std::span<const uint8_t> in_row, uint32_t row_page) {
  std::vector<PageRow> rows;
  Bytes header(in_row, row_page);
  uint32_t word = header.u32(0, "a memo or OLE value is shorter than its header");
  uint32_t pointer = header.u32(4, "a memo or OLE value is shorter than its header");
  if (word & kInline) return rows;
  if (word & kSingleRow) {
    rows.push_back(PageRow::from_u32(pointer));
    return rows;
  }
  uint64_t remaining = word & kLengthMask;
  std::unordered_set<uint32_t> seen;
  Page holder;
  // The length ends the walk, not a null pointer. With 5000 bytes in rows of 2004, each row gives
  // 2000 after its pointer, so `remaining` goes 3000, 1000, 0 and the third row's pointer is never
  // followed.
  while (remaining > 0) {
    if (pointer >> 8 == 0) damaged(row_page, "a memo or OLE value's page chain ends early");
    // A row that holds nothing but its pointer leaves `remaining` unchanged, so a loop of such
    // rows would never end without this set. It keeps page and row together because a chain may
    // use several rows of one page.
    if (!seen.insert(pointer).second) damaged(pointer >> 8, "a memo or OLE value's page chain loops");
    auto row = lval_row(cache, pointer >> 8, static_cast<uint8_t>(pointer & 0xFF), holder);
    rows.push_back(PageRow::from_u32(pointer));
    pointer = Bytes(row, pointer >> 8).u32(0, "a long-value row is shorter than its pointer");
    remaining -= std::min<uint64_t>(remaining, row.size() - 4);
  }
  return rows;
}

void read_long_value(PageCache& cache, std::span<const uint8_t> in_row, uint32_t row_page, std::string& out) {
  read_long_value_prefix(cache, in_row, row_page, SIZE_MAX, out);
}

uint32_t read_long_value_prefix(PageCache& cache, std::span<const uint8_t> in_row, uint32_t row_page, size_t limit,
                                std::string& out) {
  Bytes header(in_row, row_page);
  uint32_t word = header.u32(0, "a memo or OLE value is shorter than its header");
  uint32_t length = word & kLengthMask;
  uint32_t pointer = header.u32(4, "a memo or OLE value is shorter than its header");
  if (uint64_t{length} > cache.file().size())
    damaged(row_page, "a memo or OLE value claims to be longer than the file");
  const size_t take = std::min<size_t>(length, limit);

  if (word & kInline) {
    // The slice covers the full length even when `take` is smaller, so a cut-off inline value is
    // reported whatever the limit.
    out.append(reinterpret_cast<const char*>(header.slice(12, length, "an inline memo or OLE value is cut off").data()),
               take);
    return length;
  }
  Page holder;
  if (word & kSingleRow) {
    auto row = lval_row(cache, pointer >> 8, static_cast<uint8_t>(pointer & 0xFF), holder);
    if (row.size() < length) damaged(pointer >> 8, "a memo or OLE value is shorter than its length");
    out.append(reinterpret_cast<const char*>(row.data()), take);
    return length;
  }
  // A chain: each row starts with the pointer to the next one.
  const size_t wanted = out.size() + take;
  std::unordered_set<uint32_t> seen;
  // `wanted` counts what `out` held on entry. With 10 bytes there and a limit of 100 on a longer
  // value, it is 110, and the last row is cut to fit. A limit of 0 reads no row.
  while (out.size() < wanted) {
    if (pointer >> 8 == 0) damaged(row_page, "a memo or OLE value's page chain ends early");
    if (!seen.insert(pointer).second) damaged(pointer >> 8, "a memo or OLE value's page chain loops");
    auto row = lval_row(cache, pointer >> 8, static_cast<uint8_t>(pointer & 0xFF), holder);
    Bytes chunk(row, pointer >> 8);
    pointer = chunk.u32(0, "a long-value row is shorter than its pointer");
    size_t part = std::min<size_t>(row.size() - 4, wanted - out.size());
    out.append(reinterpret_cast<const char*>(row.data() + 4), part);
  }
  return length;
}

}  // namespace jet
