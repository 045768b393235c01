#include "jet/free_map_extend.h"

#include <algorithm>
#include <cstring>

#include "jet/bytes.h"
#include "jet/free_pages.h"

namespace jet {
namespace {

struct Context {
  Transaction& tx;
  FreeMapRow row;
  uint32_t page_count;  // pages in the file
  uint64_t per_bitmap;
};

// An inline map as it was: its start page and bits, read once before it changes.
struct InlineBits {
  uint32_t start = 0;
  std::vector<uint8_t> bits;
  bool covers(uint64_t page) const { return page >= start && page - start < uint64_t{8} * bits.size(); }
  bool free(uint64_t page) const { return covers(page) && (bits[(page - start) / 8] >> ((page - start) % 8) & 1); }
};

InlineBits inline_bits(Context& c) {
  Page holder = c.tx.read(kFreeMapPage);
  Bytes map(holder.bytes().subspan(c.row.offset, c.row.size), kFreeMapPage);
  auto bits = map.slice(5, map.size() - 5, "the free-page map is too short");
  return InlineBits{map.u32(1), std::vector<uint8_t>(bits.begin(), bits.end())};
}

// Whether a new bit for `page` starts set: only pages past the end of the
// file, and those the old inline map (if any) marked free, are free.
bool starts_free(const Context& c, const InlineBits* old, uint64_t page) {
  return page >= c.page_count || (old && old->free(page));
}

// Writes a fresh bitmap page for range `index` on `number`, and names it in the row.
void add_bitmap_page(Context& c, size_t index, uint32_t number, const InlineBits* old) {
  auto bytes = c.tx.change(number);
  std::fill(bytes.begin(), bytes.end(), 0);
  bytes[0] = kBitmapPageType;
  bytes[1] = 0x01;
  uint64_t first = index * c.per_bitmap;
  for (uint64_t bit = 0; bit < c.per_bitmap; ++bit)
    if (starts_free(c, old, first + bit)) bytes[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  uint32_t value = number;
  std::memcpy(&c.tx.change(kFreeMapPage)[c.row.offset + 1 + 4 * index], &value, 4);
}

// The ranges of a reference map that `pages` fall in, ascending.
std::vector<size_t> ranges_of(const Context& c, const std::vector<uint32_t>& pages) {
  std::vector<size_t> out;
  for (uint32_t p : pages) {
    size_t index = static_cast<size_t>(p / c.per_bitmap);
    if (out.empty() || out.back() != index) out.push_back(index);
  }
  return out;
}

// Spares for `count` new bitmap pages, or nullopt when there are too few.
std::optional<std::vector<uint32_t>> take_spares(const std::vector<uint32_t>& spares, size_t count) {
  if (spares.size() < count) return std::nullopt;
  return std::vector<uint32_t>(spares.begin(), spares.begin() + static_cast<ptrdiff_t>(count));
}

std::optional<std::vector<uint32_t>> add_to_reference(Context& c, const std::vector<uint32_t>& missing,
                                                      const std::vector<uint32_t>& spares) {
  std::vector<size_t> ranges = ranges_of(c, missing);
  size_t pointers = (c.row.size - 1) / 4;
  if (ranges.back() >= pointers) return std::nullopt;
  auto taken = take_spares(spares, ranges.size());
  if (!taken) return std::nullopt;
  for (size_t i = 0; i < ranges.size(); ++i) add_bitmap_page(c, ranges[i], (*taken)[i], nullptr);
  return taken;
}

// Moves an inline map's start down to `start`: the bits it had are kept,
// pages entering its reach are in use (or free past the end of the file),
// and only pages past the end of the file leave it.
void move_start(Context& c, const InlineBits& old, uint32_t start) {
  auto bytes = c.tx.change(kFreeMapPage);
  uint8_t* at = &bytes[c.row.offset];
  std::memcpy(at + 1, &start, 4);
  for (uint64_t bit = 0; bit < uint64_t{8} * old.bits.size(); ++bit) {
    uint64_t page = start + bit;
    bool free = old.covers(page) ? old.free(page) : page >= c.page_count;
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    at[5 + bit / 8] = static_cast<uint8_t>(free ? at[5 + bit / 8] | mask : at[5 + bit / 8] & ~mask);
  }
}

// Turns an inline map into a reference map of the same row length, with a
// bitmap page for every range that holds a missing page or an in-file page
// the old map marked free.
std::optional<std::vector<uint32_t>> to_reference(Context& c, const InlineBits& old, std::vector<uint32_t> needed,
                                                  const std::vector<uint32_t>& spares) {
  for (uint64_t bit = 0; bit < uint64_t{8} * old.bits.size(); ++bit)
    if (old.start + bit < c.page_count && old.free(old.start + bit)) needed.push_back(static_cast<uint32_t>(old.start + bit));
  std::sort(needed.begin(), needed.end());
  std::vector<size_t> ranges = ranges_of(c, needed);
  size_t pointers = (c.row.size - 1) / 4;
  if (ranges.back() >= pointers) return std::nullopt;
  auto taken = take_spares(spares, ranges.size());
  if (!taken) return std::nullopt;
  auto bytes = c.tx.change(kFreeMapPage);
  std::fill(bytes.begin() + c.row.offset, bytes.begin() + c.row.offset + c.row.size, 0);
  bytes[c.row.offset] = 0x01;
  for (size_t i = 0; i < ranges.size(); ++i) add_bitmap_page(c, ranges[i], (*taken)[i], &old);
  return taken;
}

}  // namespace

std::optional<std::vector<uint32_t>> extend_free_map(Transaction& tx, const std::vector<uint32_t>& pages,
                                                     const std::vector<uint32_t>& spares) {
  std::vector<uint32_t> missing = pages_without_bit(tx, pages);
  if (missing.empty()) return std::vector<uint32_t>{};
  Context c{tx, free_map_row(tx.read(kFreeMapPage), tx.format()), tx.database().cache().page_count(),
            pages_per_bitmap(tx.format())};
  std::optional<std::vector<uint32_t>> taken;
  if (c.row.type == 0x01) {
    taken = add_to_reference(c, missing, spares);
  } else {
    InlineBits old = inline_bits(c);
    // From page 0, as Access keeps the map, when the whole file fits.
    uint64_t reach = uint64_t{8} * old.bits.size();
    uint32_t start = reach >= c.page_count ? 0 : missing.front() & ~7u;
    if (start < old.start && start + reach >= c.page_count) {
      move_start(c, old, start);
      return std::vector<uint32_t>{};
    }
    taken = to_reference(c, old, missing, spares);
  }
  // A page made a bitmap page is in use from now on.
  if (taken)
    for (uint32_t p : *taken) mark_page_in_use(tx, p);
  return taken;
}

}  // namespace jet
