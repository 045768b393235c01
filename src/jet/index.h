// Index pages: a B-tree of leaf pages (type 0x04) holding sorted entries of key
// bytes plus a big-endian row pointer, and node pages (type 0x03) whose entries
// copy the last entry of each child but the rightmost, which the tail pointer
// reaches. Entries are delimited by a bitmask and prefix-compressed over their
// whole bytes, so a shared prefix may reach into the pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jet/page_cache.h"
#include "jet/row.h"
#include "jet/table_def.h"

namespace jet {

struct IndexEntry {
  std::string key;     // the encoded key bytes, row pointer not included
  RowId row;
  uint32_t child = 0;  // node entries: the child page
};

struct IndexPage {
  uint32_t number = 0;
  bool leaf = true;
  uint32_t prev = 0, next = 0, tail = 0;
  uint32_t depth = 0;  // 0 = root
  std::vector<IndexEntry> entries;
  size_t dropped = 0;  // leaf entries a scan checked but did not keep (see IndexScan::keep_leaf_entries)
};

struct IndexTree {
  uint32_t root = 0;
  std::map<uint32_t, IndexPage> pages;   // every page reached from the root
  std::vector<IndexEntry> leaf_entries;  // all leaf entries in index order
};

// Walks the tree of a physical index one page at a time, root first, each
// node's children in order (so the leaves come in index order), holding only
// the pages on the path from the root. A page of the wrong kind or owner, a
// broken mask, a loop or a tree deeper than any real one is error 3049.
class IndexScan {
 public:
  // Without `leaf_entries`, leaves are checked alike but their entries are
  // not kept (page().entries is empty for them): for a walk that needs only
  // the pages.
  IndexScan(std::function<Page(uint32_t)> page_of, const Format& format, uint32_t tdef_page, uint32_t root,
            bool leaf_entries = true);

  // From the next page on, a leaf entry whose row `keep` refuses is checked
  // as any other but not kept, and its key is never built: page().dropped
  // counts them.
  void keep_leaf_entries(std::function<bool(RowId)> keep) { keep_ = std::move(keep); }

  // Moves to the next page of the tree; false after the last one.
  bool next_page();
  // The current page; valid until the next call of next_page().
  const IndexPage& page() const { return levels_[depth_ - 1].page; }

  // Moves to the next leaf entry in index order; false after the last one.
  // The entry stays valid until the next call.
  bool next_entry();
  const IndexEntry& entry() const { return *current_; }

 private:
  struct Level {
    IndexPage page;
    size_t next_child = 0;
  };
  void load(uint32_t number, size_t depth);

  std::function<Page(uint32_t)> page_of_;
  const Format& format_;
  uint32_t tdef_page_, root_;
  bool leaf_entries_;
  std::function<bool(RowId)> keep_;
  std::vector<Level> levels_;
  size_t depth_ = 0;  // levels in use; the current page is the deepest
  bool started_ = false;
  size_t entry_ = 0;
  const IndexEntry* current_ = nullptr;  // page().entries[entry_], looked up once
  bool in_leaf_ = false;
  std::vector<bool> visited_;
};

// Reads the whole tree of a physical index. A page of the wrong kind or owner,
// a broken mask, or a loop is error 3049.
IndexTree read_index(const std::function<Page(uint32_t)>& page_of, const Format& format, uint32_t tdef_page,
                     uint32_t root);

// Lays out one index page: header, prefix, mask and entries; bytes past the
// entries are zero. False when the entries do not fit.
bool encode_index_page(const IndexPage& page, const Format& format, uint32_t tdef_page, std::span<uint8_t> out);

}  // namespace jet
