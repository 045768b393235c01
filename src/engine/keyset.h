// The data control's record set: a keyset over one table. It counts the
// table's live rows from the data pages' slot tables alone (no value is
// decoded, and the table's stored row count, which may be stale, is not
// used): the first kFirstCountPages data pages at construction, enough for
// the first screens at once, and the rest in slices (count_more) that a
// window runs between events, so the first screen does not wait for a table
// of any size. It keeps one entry per data page (the page and the number of
// rows before it), plus a mask of the live slots for the few pages that also
// hold deleted slots: 8 bytes a page, so a table of small rows (dozens a
// page) costs far less than a byte a row. Row i is found by a binary search
// of the running counts, then a walk of that page's slots as they were
// counted. A row's values are decoded when the caller moves to it; a row
// deleted since the count no longer seeks, so a view can show it as
// "#Deleted".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/row.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {
class Database;
class ReadScope;
struct CatalogObject;
}  // namespace jet

namespace engine {

class Keyset {
 public:
  // Data pages counted at construction (a variable, so that tests can make a
  // table of a few pages count in steps).
  static inline size_t kFirstCountPages = 1024;

  // Reads the table's definition and counts its first data pages; the
  // database stays open, read-only, for as long as the keyset lives. A
  // damaged data page among them is thrown (jet::Error 3049 naming the page).
  Keyset(std::unique_ptr<jet::Database> db, const jet::CatalogObject& table);
  ~Keyset();
  Keyset(const Keyset&) = delete;
  Keyset& operator=(const Keyset&) = delete;

  const std::string& table_name() const { return table_name_; }
  const std::string& file_name() const;
  const std::vector<jet::Column>& columns() const { return def_->columns; }

  // The number of rows counted so far: the table's, once counted().
  size_t size() const { return rows_; }
  // True when every data page has been counted.
  bool counted() const { return count_next_ == kCountDone; }
  // Counts up to `pages` more data pages, holding the file's shared lock for
  // this call only. When the file was written since the count began, the
  // count starts over (so size() may go down) and counts from the first page.
  // True when the count is complete; a damaged page is thrown (3049 naming
  // it). The try_ form holds nothing and returns nullopt while a writer holds
  // the file; count_all waits for the lock (3045 when it is kept).
  bool count_more(size_t pages);
  std::optional<bool> try_count_more(size_t pages);
  void count_all();
  // Data pages read by the count, restarts included (for tests).
  uint64_t pages_counted() const { return pages_counted_; }
  // Where row `index` (below size()) was when the rows were counted.
  jet::RowId location(size_t index) const;

  // Makes row `index` (below size()) the current row; false when the row has
  // been deleted since it was counted, or index is past the end.
  bool seek(size_t index);
  // Starts a drawing pass: holds the file's shared lock until end_pass(), so
  // the rows drawn in one pass come from one committed state, and forgets the
  // pages read so far when the file was written since (by anyone). A view
  // calls this once per drawing pass; true when the file had changed since the
  // last pass. 3045 when a writer keeps the file locked.
  bool reread();
  // The same without waiting: nullopt, holding nothing, while a writer holds
  // the file (a window tries again later instead).
  std::optional<bool> try_reread();
  bool in_pass() const { return pass_ != nullptr; }
  void end_pass();
  // A value of the current row; text and bytes stay valid until the next seek.
  jet::Value value(size_t column);
  // The same, but a memo is read only as far as its first `memo_chars`
  // characters need; `cut` says that the memo goes on past what was read.
  jet::Value value_prefix(size_t column, size_t memo_chars, bool& cut);

  // Bytes held to find the rows (the per-page entries and masks), for
  // checking that the keyset stays small.
  size_t located_bytes() const;
  size_t page_entries() const { return pages_.size(); }

 private:
  // A data page with at least one live row. Its rows are its first slots
  // unless a HoleMask names the live ones.
  struct PageEntry {
    uint32_t page;
    uint32_t rows_before;
  };
  struct HoleMask {
    uint32_t entry;  // index into pages_
    std::array<uint64_t, 4> live;
  };

  static constexpr size_t kCountDone = static_cast<size_t>(-1);
  void count_pages(size_t pages);
  bool start_pass();

  std::unique_ptr<jet::Database> db_;
  std::string table_name_;
  std::unique_ptr<jet::TableDef> def_;
  std::unique_ptr<jet::RowCursor> reader_;  // seeks to the rows being shown
  std::vector<PageEntry> pages_;
  std::vector<HoleMask> holes_;  // sorted by entry
  size_t rows_ = 0;
  size_t count_next_ = 0;         // position in data_pages() counted next
  uint64_t count_version_ = 0;    // the file's version when the count began
  uint64_t pages_counted_ = 0;
  size_t current_ = static_cast<size_t>(-1);
  bool current_live_ = false;
  std::unique_ptr<jet::ReadScope> pass_;  // held through one drawing pass
  uint64_t seen_version_ = 0;             // the file's version at the last pass
};

}  // namespace engine
