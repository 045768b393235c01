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

IndexTree read_tree(Transaction& tx, const TableDef& def, const RealIndex& index) {
  return read_index([&](uint32_t n) { return tx.read(n); }, tx.format(), def.page, index.root_page);
}

void free_page(Transaction& tx, uint32_t page) {
  auto bytes = tx.change(page);
  std::fill(bytes.begin(), bytes.end(), 0);
  mark_page_free(tx, page);
}

bool same_page(const IndexPage& a, const IndexPage& b) {
  if (a.leaf != b.leaf || a.prev != b.prev || a.next != b.next || a.tail != b.tail ||
      a.entries.size() != b.entries.size())
    return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const IndexEntry &x = a.entries[i], &y = b.entries[i];
    if (x.key != y.key || !(x.row == y.row) || x.child != y.child) return false;
  }
  return true;
}

class Pruner {
 public:
  Pruner(IndexTree& tree, const std::vector<uint64_t>& rows, bool rows_stay)
      : tree_(tree), rows_(rows), rows_stay_(rows_stay) {}

  // Removes the rows below `number`; returns the subtree's new last entry, or
  // nothing when the subtree is left empty.
  std::optional<IndexEntry> prune(uint32_t number) {
    IndexPage& page = tree_.pages.at(number);
    if (page.leaf) {
      std::erase_if(page.entries, [&](const IndexEntry& e) { return holds(rows_, row_key(e.row)) != rows_stay_; });
      if (page.entries.empty()) return std::nullopt;
      return page.entries.back();
    }
    std::vector<uint32_t> children;
    for (const IndexEntry& e : page.entries) children.push_back(e.child);
    if (page.tail) children.push_back(page.tail);
    std::vector<std::pair<uint32_t, IndexEntry>> kept;
    for (uint32_t child : children)
      if (auto last = prune(child)) kept.emplace_back(child, *last);
    page.entries.clear();
    page.tail = 0;
    if (kept.empty()) return std::nullopt;
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
      IndexEntry e = kept[i].second;
      e.child = kept[i].first;
      page.entries.push_back(std::move(e));
    }
    page.tail = kept.back().first;
    return kept.back().second;
  }

 private:
  IndexTree& tree_;
  const std::vector<uint64_t>& rows_;
  bool rows_stay_;
};

// Pages reachable from the root, in tree order, with their depth.
void collect(const IndexTree& tree, uint32_t number, uint32_t depth, std::vector<std::pair<uint32_t, uint32_t>>& out) {
  const IndexPage& page = tree.pages.at(number);
  out.emplace_back(number, depth);
  if (page.leaf) return;
  for (const IndexEntry& e : page.entries) collect(tree, e.child, depth + 1, out);
  if (page.tail) collect(tree, page.tail, depth + 1, out);
}

// Links each page to its neighbours at the same level (leaves all form one level).
void relink(IndexTree& tree, const std::vector<std::pair<uint32_t, uint32_t>>& order) {
  std::map<uint32_t, std::vector<uint32_t>> levels;
  for (auto [number, depth] : order) levels[tree.pages.at(number).leaf ? UINT32_MAX : depth].push_back(number);
  for (auto& [level, pages] : levels)
    for (size_t i = 0; i < pages.size(); ++i) {
      IndexPage& p = tree.pages.at(pages[i]);
      p.prev = i == 0 ? 0 : pages[i - 1];
      p.next = i + 1 == pages.size() ? 0 : pages[i + 1];
    }
}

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
  IndexTree tree = read_tree(tx, def, index);
  IndexTree original = tree;
  Pruner(tree, rows, rows_stay).prune(tree.root);

  // A tree whose remaining entries fit one page becomes a single root leaf.
  std::vector<IndexEntry> remaining;
  for (const IndexEntry& e : tree.leaf_entries)
    if (holds(rows, row_key(e.row)) == rows_stay) remaining.push_back(e);
  IndexPage& root = tree.pages.at(tree.root);
  std::vector<uint8_t> scratch(tx.format().page_size);
  if (!root.leaf || remaining.empty()) {
    IndexPage single;
    single.number = tree.root;
    single.entries = remaining;
    if (encode_index_page(single, tx.format(), def.page, scratch)) root = single;
  }

  std::vector<std::pair<uint32_t, uint32_t>> order;
  collect(tree, tree.root, 0, order);
  relink(tree, order);
  std::set<uint32_t> kept;
  for (auto [number, depth] : order) {
    kept.insert(number);
    const IndexPage& page = tree.pages.at(number);
    if (same_page(page, original.pages.at(number))) continue;
    if (!encode_index_page(page, tx.format(), def.page, scratch))
      damaged(number, "an index page cannot be rewritten to fit after removing rows");
    auto bytes = tx.change(number);
    std::memcpy(bytes.data(), scratch.data(), bytes.size());
  }
  for (const auto& [number, page] : original.pages)
    if (!kept.count(number)) free_page(tx, number);
}

}  // namespace jet
