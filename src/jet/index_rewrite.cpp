#include "jet/index_rewrite.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "jet/error.h"
#include "jet/free_pages.h"
#include "jet/index.h"
#include "jet/referential.h"

namespace jet {
namespace {

// `as_read`, when given, is the page as this write read it.
void free_page(Transaction& tx, uint32_t page, const Page& as_read = Page()) {
  auto bytes = as_read.data() ? tx.change(page, as_read) : tx.change(page);
  std::fill(bytes.begin(), bytes.end(), 0);
  mark_page_free(tx, page);
}

bool same_entries(const std::vector<IndexEntry>& a, const std::vector<IndexEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const IndexEntry &x = a[i], &y = b[i];
    if (x.key != y.key || !(x.row == y.row) || x.child != y.child) return false;
  }
  return true;
}

// What a rewritten page is compared with to tell whether it changed: the
// page as read, without its entries, and whether the rewrite kept them all.
struct Original {
  uint32_t number = 0, depth = 0;
  bool leaf = true;
  uint32_t prev = 0, next = 0, tail = 0;
  size_t entries = 0;
  bool entries_kept = true;

  static Original of(const IndexPage& page) {
    return {page.number, page.depth, page.leaf, page.prev, page.next, page.tail, page.entries.size() + page.dropped,
            page.dropped == 0};
  }
  bool same_as(const IndexPage& now) const {
    return entries_kept && now.leaf == leaf && now.prev == prev && now.next == next && now.tail == tail;
  }
};

// A sorted list of packed rows, asked about every entry of an index: a bit a
// row over the pages the list spans when that is not much larger than the
// list, a binary search otherwise.
class RowSet {
 public:
  explicit RowSet(const std::vector<uint64_t>& rows) : rows_(rows) {
    if (rows.empty()) return;
    first_ = row_of(rows.front()).page;
    uint64_t span = uint64_t{row_of(rows.back()).page} - first_ + 1;
    if (span * 32 > std::max<uint64_t>(rows.size() * 64, 1u << 20)) return;
    bits_.assign(static_cast<size_t>(span * 4), 0);
    for (uint64_t key : rows) {
      RowId id = row_of(key);
      if (id.row >= 256) {
        bits_.clear();
        return;
      }
      uint64_t bit = uint64_t{id.page - first_} * 256 + id.row;
      bits_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }

  bool has(RowId id) const {
    if (bits_.empty()) return holds(rows_, row_key(id));
    if (id.page < first_ || id.row >= 256) return false;
    uint64_t bit = uint64_t{id.page - first_} * 256 + id.row;
    return bit / 64 < bits_.size() && (bits_[bit / 64] >> (bit % 64) & 1);
  }

 private:
  const std::vector<uint64_t>& rows_;
  uint32_t first_ = 0;
  std::vector<uint64_t> bits_;
};

// Takes the rows out of an index in one walk of its tree, each page read
// once: a page is finished when the walk has left it (a leaf at once, a node
// after its last child), and written once its neighbour at the same level
// is known, so that only the pages on the walk's path and one page a level
// are held. A subtree left without entries is freed; a node keeps its
// remaining children, each but the last under its last entry; the pages of
// a level (the leaves all form one) are linked in order; a page that comes
// out as it was is not written. When what remains fits one page, the root
// becomes a single leaf holding it and every other page is freed.
class Pruner {
 public:
  Pruner(Transaction& tx, const TableDef& def, const RealIndex& index, const std::vector<uint64_t>& rows,
         bool rows_stay)
      : tx_(tx), def_(def), index_(index), rows_(rows), rows_stay_(rows_stay), scratch_(tx.format().page_size) {}

  void run() {
    IndexScan scan(
        [this](uint32_t n) {
          last_read_ = tx_.read(n);
          return last_read_;
        },
        tx_.format(), def_.page, index_.root_page);
    // The scan keeps only the leaf entries that stay, and builds no key for
    // those that go.
    scan.keep_leaf_entries([this](RowId row) { return rows_.has(row) == rows_stay_; });
    while (scan.next_page()) {
      const IndexPage& page = scan.page();
      pages_.push_back(page.number);
      while (!open_.empty() && open_.back().original.depth >= page.depth) close_node();
      Page as_read = last_read_.number() == page.number ? last_read_ : Page();
      if (page.leaf) {
        // The entries that stay are copied, with the page's links.
        IndexPage now;
        now.number = page.number;
        now.depth = page.depth;
        now.prev = page.prev;
        now.next = page.next;
        now.tail = page.tail;
        now.entries = page.entries;
        for (const IndexEntry& e : now.entries)
          if (remaining_.size() <= tx_.format().page_size) remaining_.push_back(e);
          else break;
        remaining_count_ += now.entries.size();
        finish(std::move(now), Original::of(page), std::move(as_read));
      } else {
        open_.push_back({page, std::move(as_read), {}});
      }
    }
    while (!open_.empty()) close_node();
    for (auto& [level, pending] : last_at_level_) {
      pending.now.next = 0;
      write(pending);
    }
    if (collapse_) collapse();
  }

 private:
  struct Open {
    IndexPage original;
    Page as_read;
    std::vector<std::pair<uint32_t, IndexEntry>> kept;  // remaining children and their last entries
  };
  struct Pending {
    IndexPage now;
    Original original;
    Page as_read;
  };

  // A node whose children are all finished.
  void close_node() {
    Open node = std::move(open_.back());
    open_.pop_back();
    IndexPage now = node.original;
    now.entries.clear();
    now.tail = 0;
    for (size_t i = 0; i + 1 < node.kept.size(); ++i) {
      IndexEntry e = std::move(node.kept[i].second);
      e.child = node.kept[i].first;
      now.entries.push_back(std::move(e));
    }
    std::optional<IndexEntry> last;
    if (!node.kept.empty()) {
      now.tail = node.kept.back().first;
      last = std::move(node.kept.back().second);
    }
    Original original = Original::of(node.original);
    original.entries_kept = same_entries(now.entries, node.original.entries);
    finish_page(std::move(now), original, std::move(node.as_read), last);
  }

  void finish(IndexPage now, const Original& original, Page as_read) {
    std::optional<IndexEntry> last;
    if (!now.entries.empty()) last = now.entries.back();
    finish_page(std::move(now), original, std::move(as_read), last);
  }

  // A page left with `last` as its subtree's last entry, or empty.
  void finish_page(IndexPage now, Original original, Page as_read, const std::optional<IndexEntry>& last) {
    bool root = original.number == index_.root_page;
    if (root) {
      // A tree whose remaining entries fit one page becomes a single root leaf.
      if (!now.leaf || remaining_count_ == 0) {
        IndexPage single;
        single.number = now.number;
        single.entries = remaining_;
        if (remaining_count_ <= remaining_.size() &&
            encode_index_page(single, tx_.format(), def_.page, scratch_)) {
          collapse_ = true;
          // The root as read kept its entries only if it was a leaf of none.
          original.entries_kept = original.leaf && original.entries == 0 && single.entries.empty();
          root_leaf_ = std::move(single);
          root_original_ = original;
          root_read_ = std::move(as_read);
          return;
        }
      }
    } else if (!last) {
      // Freed while its bytes are in hand, so that it is not read again.
      free_page(tx_, now.number, as_read);
      freed_.push_back(now.number);
      return;
    }
    if (!open_.empty()) open_.back().kept.emplace_back(now.number, *last);
    uint32_t level = now.leaf ? UINT32_MAX : original.depth;
    auto it = last_at_level_.find(level);
    if (it != last_at_level_.end()) {
      it->second.now.next = now.number;
      now.prev = it->second.now.number;
      write(it->second);
      it->second = {std::move(now), std::move(original), std::move(as_read)};
    } else {
      now.prev = 0;
      last_at_level_.emplace(level, Pending{std::move(now), std::move(original), std::move(as_read)});
    }
  }

  void write(Pending& p) {
    if (p.original.same_as(p.now)) return;
    if (!encode_index_page(p.now, tx_.format(), def_.page, scratch_))
      damaged(p.now.number, "an index page cannot be rewritten to fit after removing rows");
    auto bytes = p.as_read.data() ? tx_.change(p.now.number, p.as_read) : tx_.change(p.now.number);
    std::memcpy(bytes.data(), scratch_.data(), bytes.size());
  }

  // The root as the single leaf: every other page of the tree is freed.
  void collapse() {
    // Those freed on the way are freed already.
    std::sort(freed_.begin(), freed_.end());
    for (uint32_t number : pages_)
      if (number != index_.root_page && !std::binary_search(freed_.begin(), freed_.end(), number))
        free_page(tx_, number);
    Pending root{std::move(root_leaf_), std::move(root_original_), std::move(root_read_)};
    write(root);
  }

 private:
  Transaction& tx_;
  const TableDef& def_;
  const RealIndex& index_;
  RowSet rows_;
  bool rows_stay_;
  std::vector<uint8_t> scratch_;
  Page last_read_;
  std::vector<Open> open_;                    // the nodes on the walk's path
  std::map<uint32_t, Pending> last_at_level_;  // each level's last page, its next one not known yet
  std::vector<uint32_t> pages_, freed_;       // every page of the tree; those freed on the way
  std::vector<IndexEntry> remaining_;         // the first remaining entries, as many as one page could hold
  size_t remaining_count_ = 0;
  bool collapse_ = false;
  IndexPage root_leaf_;
  Original root_original_;
  Page root_read_;
};

}  // namespace

void clear_index(Transaction& tx, const TableDef& def, const RealIndex& index) {
  // Only the page numbers are kept: every page is checked as the walk reads
  // it, then the pages below the root are freed.
  std::vector<uint32_t> pages;
  for (IndexScan scan([&](uint32_t n) { return tx.read(n); }, tx.format(), def.page, index.root_page, false);
       scan.next_page();)
    if (scan.page().number != index.root_page) pages.push_back(scan.page().number);
  for (uint32_t number : pages) free_page(tx, number);
  IndexPage empty;
  empty.number = index.root_page;
  encode_index_page(empty, tx.format(), def.page, tx.change(index.root_page));
}

void remove_index_rows(Transaction& tx, const TableDef& def, const RealIndex& index, const std::vector<uint64_t>& rows,
                       bool rows_stay) {
  Pruner pruner(tx, def, index, rows, rows_stay);
  pruner.run();
}

}  // namespace jet
