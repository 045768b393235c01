#include "jet/index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {
namespace {

constexpr uint8_t kNodePage = 0x03;
constexpr uint8_t kLeafPage = 0x04;
constexpr uint32_t kMaxDepth = 32;

uint32_t be24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | be24(p + 1); }

// Calls f(bit) for each set bit of the entry mask, in order, up to `last_bit`.
// Zero bytes (most of a page's mask) are passed over a byte at a time.
template <typename F>
void for_each_mask_bit(const uint8_t* mask, size_t mask_bytes, size_t last_bit, F f) {
  for (size_t byte = 0; byte < mask_bytes; ++byte) {
    unsigned bits = mask[byte];
    while (bits != 0) {
      size_t bit = byte * 8 + static_cast<size_t>(std::countr_zero(bits));
      if (bit > last_bit) return;
      f(bit);
      bits &= bits - 1;
    }
  }
}

// `out` becomes `a` followed by `b`. An entry's key is mostly as long as the
// one parsed before it into the same string, which then keeps its storage.
void join_bytes(std::string& out, const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size) {
  out.resize(a_size + b_size);
  char* to = out.data();
  if (a_size != 0) std::memcpy(to, a, a_size);
  if (b_size != 0) std::memcpy(to + a_size, b, b_size);
}

uint32_t prefix_length(const Page& page, const Format& f) {
  return f.jet4() ? load_u16(page.data() + f.index_prefix) : page.data()[f.index_prefix];
}

// Parses into `p`, reusing its storage: a walk keeps one page per level.
// A leaf whose entries are not wanted gets the same checks, on lengths alone.
// `keep`, when set, tells which leaf entries are kept.
void parse_page(const Page& page, const Format& f, uint32_t tdef_page, IndexPage& p, bool leaf_entries,
                const std::function<bool(RowId)>& keep) {
  p.number = page.number();
  p.dropped = 0;
  size_t seen = 0, count = 0;
  if (page.type() != kNodePage && page.type() != kLeafPage) damaged(p.number, "an index page has the wrong type");
  if (load_u32(page.data() + 4) != tdef_page) damaged(p.number, "an index page belongs to another table");
  p.leaf = page.type() == kLeafPage;
  p.prev = load_u32(page.data() + f.index_prev);
  p.next = load_u32(page.data() + f.index_next);
  p.tail = load_u32(page.data() + f.index_tail);
  uint32_t prefix = prefix_length(page, f);
  size_t pointer_size = p.leaf ? 4 : 8;
  const uint8_t* mask = page.data() + f.index_mask_offset;
  const uint8_t* area = page.data() + f.index_first_entry;
  size_t area_size = page.size() - f.index_first_entry;
  // The shared prefix is taken over whole entries, key then pointer, so it
  // may reach past the first key into its pointer: rebuild each entry from
  // the first entry's leading bytes and its own stored bytes, and only then
  // split off the pointer.
  size_t start = 0;
  if (p.leaf && !leaf_entries) {
    p.entries.clear();
    size_t first_size = 0;
    bool any = false;
    for_each_mask_bit(mask, f.index_mask_length, area_size, [&](size_t bit) {
      size_t size = bit - start;
      if (any) {
        if (prefix > first_size) damaged(p.number, "an index prefix is longer than the first entry");
        size += prefix;
      }
      if (size < pointer_size) damaged(p.number, "an index entry is shorter than its row pointer");
      if (!any) first_size = size;
      any = true;
      start = bit;
    });
    return;
  }
  // The first entry's whole bytes lie in the page as they are; each later
  // entry is that entry's first `prefix` bytes followed by its own.
  const uint8_t* first = area;
  size_t first_size = 0;
  const bool filtered = p.leaf && keep;
  for_each_mask_bit(mask, f.index_mask_length, area_size, [&](size_t bit) {
    size_t shared = 0;
    if (seen != 0) {
      if (prefix > first_size) damaged(p.number, "an index prefix is longer than the first entry");
      shared = prefix;
    }
    const uint8_t* own = area + start;
    size_t size = shared + (bit - start);
    if (size < pointer_size) damaged(p.number, "an index entry is shorter than its row pointer");
    size_t key_size = size - pointer_size;
    size_t from_first = std::min(shared, key_size);
    // The pointer lies in the entry's own bytes unless the prefix reaches
    // into it; only then is it gathered from both.
    uint8_t joined[8];
    const uint8_t* ptr = own + (key_size - from_first);
    if (key_size < shared) {
      for (size_t k = 0; k < pointer_size; ++k) {
        size_t i = key_size + k;
        joined[k] = i < shared ? first[i] : own[i - shared];
      }
      ptr = joined;
    }
    RowId row{be24(ptr), ptr[3]};
    uint32_t child = p.leaf ? 0 : be32(ptr + 4);
    if (seen == 0) first_size = size;
    ++seen;
    start = bit;
    if (filtered && !keep(row)) {
      ++p.dropped;
      return;
    }
    if (count == p.entries.size()) p.entries.emplace_back();
    IndexEntry& e = p.entries[count++];
    join_bytes(e.key, first, from_first, own, key_size - from_first);
    e.row = row;
    e.child = child;
  });
  p.entries.resize(count);
}

}  // namespace

IndexScan::IndexScan(std::function<Page(uint32_t)> page_of, const Format& format, uint32_t tdef_page, uint32_t root,
                     bool leaf_entries)
    : page_of_(std::move(page_of)), format_(format), tdef_page_(tdef_page), root_(root), leaf_entries_(leaf_entries) {
  levels_.reserve(kMaxDepth + 2);
}

void IndexScan::load(uint32_t number, size_t depth) {
  if (depth > kMaxDepth) damaged(number, "an index is deeper than any real index");
  // The page is read first: a number past the end of the file is refused
  // there, before it sizes the visited bits (a hostile root or child pointer
  // near 2^32 would otherwise ask for half a gigabyte).
  Page bytes = page_of_(number);
  if (number >= visited_.size()) visited_.resize(size_t{number} + 1);
  if (visited_[number]) damaged(number, "an index page is reached twice");
  visited_[number] = true;
  if (levels_.size() <= depth) levels_.emplace_back();
  Level& level = levels_[depth];
  parse_page(bytes, format_, tdef_page_, level.page, leaf_entries_, keep_);
  level.page.depth = static_cast<uint32_t>(depth);
  level.next_child = 0;
  depth_ = depth + 1;
}

bool IndexScan::next_page() {
  in_leaf_ = false;
  if (!started_) {
    started_ = true;
    load(root_, 0);
    return true;
  }
  while (depth_ > 0) {
    Level& top = levels_[depth_ - 1];
    if (!top.page.leaf) {
      size_t i = top.next_child++;
      if (i < top.page.entries.size()) {
        load(top.page.entries[i].child, depth_);
        return true;
      }
      if (i == top.page.entries.size() && top.page.tail != 0) {
        load(top.page.tail, depth_);
        return true;
      }
    }
    --depth_;
  }
  return false;
}

bool IndexScan::next_entry() {
  if (in_leaf_ && entry_ + 1 < page().entries.size()) {
    current_ = &page().entries[++entry_];
    return true;
  }
  while (next_page()) {
    if (page().leaf && !page().entries.empty()) {
      in_leaf_ = true;
      entry_ = 0;
      current_ = &page().entries[0];
      return true;
    }
  }
  return false;
}

IndexTree read_index(const std::function<Page(uint32_t)>& page_of, const Format& format, uint32_t tdef_page,
                     uint32_t root) {
  IndexTree tree;
  tree.root = root;
  IndexScan scan(page_of, format, tdef_page, root);
  while (scan.next_page()) {
    const IndexPage& page = scan.page();
    if (page.leaf) tree.leaf_entries.insert(tree.leaf_entries.end(), page.entries.begin(), page.entries.end());
    tree.pages.emplace(page.number, page);
  }
  return tree;
}

bool encode_index_page(const IndexPage& page, const Format& f, uint32_t tdef_page, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  out[0] = page.leaf ? kLeafPage : kNodePage;
  out[1] = 0x01;
  std::memcpy(&out[4], &tdef_page, 4);
  std::memcpy(&out[f.index_prev], &page.prev, 4);
  std::memcpy(&out[f.index_next], &page.next, 4);
  std::memcpy(&out[f.index_tail], &page.tail, 4);
  out[f.index_node_marker] = page.leaf ? 0 : 1;

  // Each entry whole, key then pointer, as it is laid out.
  const size_t pointer_size = page.leaf ? 4 : 8;
  std::vector<std::string> whole;
  whole.reserve(page.entries.size());
  for (const IndexEntry& e : page.entries) {
    std::string bytes = e.key;
    uint8_t ptr[8] = {static_cast<uint8_t>(e.row.page >> 16), static_cast<uint8_t>(e.row.page >> 8),
                      static_cast<uint8_t>(e.row.page), static_cast<uint8_t>(e.row.row)};
    for (int k = 0; k < 4; ++k) ptr[4 + k] = static_cast<uint8_t>(e.child >> (24 - 8 * k));
    bytes.append(reinterpret_cast<const char*>(ptr), pointer_size);
    whole.push_back(std::move(bytes));
  }

  // The shared prefix, as Access takes it: the leading bytes every entry has
  // in common with the first, pointer bytes included, so a page of one key
  // value stores little more than the last pointer bytes of later entries.
  // Every later entry keeps at least one byte of its own, since an entry of
  // no bytes cannot be marked.
  size_t prefix = 0;
  if (whole.size() > 1) {
    const std::string& a = whole.front();
    prefix = a.size();
    for (size_t i = 1; i < whole.size(); ++i) {
      const std::string& b = whole[i];
      size_t common = 0;
      while (common < prefix && common < b.size() && a[common] == b[common]) ++common;
      prefix = std::min(common, b.size() - 1);
    }
    prefix = std::min<size_t>(prefix, f.jet4() ? 0xFFFF : 0xFF);
  }
  if (f.jet4()) {
    uint16_t p16 = static_cast<uint16_t>(prefix);
    std::memcpy(&out[f.index_prefix], &p16, 2);
  } else {
    out[f.index_prefix] = static_cast<uint8_t>(prefix);
  }

  size_t at = f.index_first_entry;
  for (size_t i = 0; i < whole.size(); ++i) {
    size_t skip = i == 0 ? 0 : prefix;
    size_t length = whole[i].size() - skip;
    if (at + length > out.size()) return false;
    std::memcpy(&out[at], whole[i].data() + skip, length);
    at += length;
    size_t bit = at - f.index_first_entry;
    if (bit >= size_t{f.index_mask_length} * 8) return false;
    out[f.index_mask_offset + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  uint16_t free_space = static_cast<uint16_t>(out.size() - at);
  std::memcpy(&out[2], &free_space, 2);
  return true;
}

}  // namespace jet
