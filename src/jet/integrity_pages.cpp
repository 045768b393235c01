// The page pass and the usage maps of the integrity check.
#include <algorithm>
#include <cstring>
#include <memory>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/integrity_state.h"

namespace jet::integrity {
namespace {

constexpr uint32_t kRunPages = 64;
constexpr uint32_t kGlobalMapPage = 1;

void record_page(State& s, const Page& page, PageRecord& r) {
  r.type = page.type();
  r.owner = load_u32(page.data() + 4);
  if (r.type != kDataPage || page.number() == 0) return;
  try {
    uint16_t count = slot_count(page, s.format);
    for (uint16_t i = 0; i < count; ++i) read_slot(page, s.format, i, count);
    if (count > 256) damaged(page.number(), "a data page has more rows than a row pointer can address");
    r.slots = count;
  } catch (const Error& e) {
    r.slots = kBadSlots;
    s.fault(e, page.number(), "");
  }
}

// Marks the pages a database-wide map covers by its bits, a set bit being a
// free page. Every page starts out beyond the map's reach. Jackcess counts
// such pages as free, but files it and Access wrote leave pages in use there
// (an inline map that starts past page 0, a reference map without bitmap
// pages), so the check takes only a set bit as a page marked free, and a page
// beyond the map's reach as free only when nothing uses it.
void apply_bits(State& s, std::span<const uint8_t> bits, uint64_t first) {
  for (size_t bit = 0; bit < bits.size() * 8; ++bit) {
    uint64_t page = first + bit;
    if (page >= s.pages.size()) return;
    s.pages[page].free = bits[bit / 8] >> (bit % 8) & 1;
    s.pages[page].uncovered = false;
  }
}

void read_free_map(State& s) {
  for (PageRecord& r : s.pages) r.uncovered = true;
  Page holder;
  std::span<const uint8_t> row = usage_map_row(s, {kGlobalMapPage, 0}, holder);
  if (row[0] == 0x00) {
    uint32_t start = load_u32(row.data() + 1);
    apply_bits(s, row.subspan(5), start);
    return;
  }
  const uint64_t per_page = uint64_t{s.format.page_size - 4} * 8;
  for (size_t i = 0; 1 + 4 * i + 4 <= row.size(); ++i) {
    uint32_t bitmap = load_u32(row.data() + 1 + 4 * i);
    if (bitmap == 0 || i * per_page >= s.pages.size()) continue;
    if (!s.in_file(bitmap) || s.pages[bitmap].type != kBitmapPage)
      damaged(bitmap, "a bitmap page of the free-page map is not one");
    s.pages[bitmap].system = Use::kBitmap;
    apply_bits(s, s.cache.page(bitmap).bytes().subspan(4), i * per_page);
  }
}

}  // namespace

std::span<const uint8_t> usage_map_row(State& s, PageRow where, Page& holder) {
  if (!s.in_file(where.page)) damaged(where.page, "a usage map lies past the end of the file");
  holder = s.cache.page(where.page);
  const PageRecord& r = s.pages[where.page];
  if (r.type != kDataPage || r.slots == kBadSlots) damaged(where.page, "a usage map is not on a data page");
  if (where.row >= r.slots) damaged(where.page, "a usage map row is missing");
  Slot slot = read_slot(holder, s.format, where.row, r.slots);
  if (slot.deleted()) damaged(where.page, "a usage map row is deleted");
  if (slot.end - slot.start < 5) damaged(where.page, "a usage map row is too short");
  return holder.bytes().subspan(slot.start, slot.end - slot.start);
}

void read_pages(State& s) {
  const uint32_t count = s.cache.page_count();
  s.pages.assign(count, PageRecord{});
  const uint32_t size = s.format.page_size;
  std::unique_ptr<uint8_t[]> run(new uint8_t[size_t{kRunPages} * size]);
  for (uint32_t first = 0; first < count; first += kRunPages) {
    uint32_t n = std::min(kRunPages, count - first);
    s.cache.read_run(first, n, std::span<uint8_t>(run.get(), size_t{n} * size));
    for (uint32_t k = 0; k < n; ++k) {
      // The page shares the run's memory without owning it: it lives only here.
      Page page(std::shared_ptr<const uint8_t[]>(std::shared_ptr<const uint8_t[]>(), run.get() + size_t{k} * size),
                size, first + k);
      record_page(s, page, s.pages[first + k]);
    }
  }
  s.pages[0].system = Use::kHeader;
  if (count > kGlobalMapPage) s.pages[kGlobalMapPage].system = Use::kMapHolder;
  try {
    read_free_map(s);
  } catch (const Error& e) {
    s.fault(e, kGlobalMapPage, "the free-page map cannot be read: ");
    for (PageRecord& r : s.pages) r.uncovered = r.free = false;
  }
}

}  // namespace jet::integrity
