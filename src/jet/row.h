// Reading a table's rows: a cursor walks the table's data pages in storage
// order, skips deleted rows, follows overflow pointers, and decodes a column
// only when asked. A row is identified by its header slot (RowId), which is
// what a keyset keeps to come back to a row later.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/page_cache.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

class Bytes;

struct RowId {
  uint32_t page = 0;
  uint16_t row = 0;
  bool operator==(const RowId&) const = default;
};

class RowCursor {
 public:
  // The cursor keeps references to both; they must outlive it.
  RowCursor(PageCache& cache, const TableDef& def);
  // A cursor that scans the given candidate data pages (another cursor's
  // data_pages() for the same table, or a part of them, which must outlive
  // it) instead of reading the table's usage map again.
  RowCursor(PageCache& cache, const TableDef& def, std::span<const uint32_t> pages);
  // A moved cursor keeps its page list; a copy would not, so there is none.
  RowCursor(RowCursor&&) = default;
  RowCursor(const RowCursor&) = delete;

  // Moves to the next live row; false at the end of the table.
  bool next();
  // Moves to the given row; false when it is not a live row of this table
  // (deleted since, or never one).
  bool seek(RowId id);

  RowId id() const { return id_; }
  // The value of def.columns[position] in the current row. Text and bytes stay
  // valid until the cursor moves.
  Value value(size_t position);
  // The same, but a memo is read only as far as its first `memo_chars`
  // characters need (the text may run a few characters past them, the last
  // one possibly cut), and of an OLE value only its length is read (`bytes`
  // stays empty, `integer` holds the length); `cut` says that the value goes
  // on past what was read.
  Value value_prefix(size_t position, size_t memo_chars, bool& cut);

  // The bytes the row stores for def.columns[position] (for memo and OLE, the
  // in-row header); false when it stores none.
  bool stored_bytes(size_t position, std::span<const uint8_t>& out) const;
  // Where the current row's bytes lie: the header slot's page, and the page
  // and bounds of the bytes after any overflow pointers.
  const Page& row_page() const { return row_page_; }
  uint32_t row_start() const { return row_start_; }
  uint32_t row_end() const { return row_end_; }

  // The table's candidate data pages in storage order (from its usage map).
  std::span<const uint32_t> data_pages() const { return pages_; }
  // Starts the scan over on the data pages at positions [first, end) of
  // data_pages() only: next() then gives the rows those pages hold, in
  // order, so scans of consecutive ranges give the whole table's rows.
  void scan_range(size_t first, size_t end);
  // Which header slots of the page at `position` in data_pages() hold a row
  // of this table, read from the slot table alone (no row is decoded; deleted
  // slots and overflow targets are not live, pointer slots are). Returns the
  // page's slot count, 0 when it is not one of the table's data pages; a page
  // claiming more slots than a row pointer can address (256) is error 3049.
  // Consecutive pages are read in runs, as a scan reads them.
  uint16_t live_slots_at(size_t position, std::array<uint64_t, 4>& live);
  // Lets go of the pages a scan read in runs, for a cursor that stays to seek.
  void end_scan();

 private:
  bool owned_data_page(const Page& page) const;
  bool load_slot(const Page& page, uint16_t slot, uint16_t count);
  void parse_layout();
  void parse_jet3_offsets(const Bytes& row, size_t tail);
  bool null_bit(uint16_t number) const;
  bool column_bytes(const Column& c, std::span<const uint8_t>& out) const;
  void decode(const Column& c, uint8_t type, std::span<const uint8_t> bytes, std::string& scratch, Value& v);
  void decode_calculated(const Column& c, std::span<const uint8_t> bytes, std::string& scratch, Value& v);
  void decode_text(const Column& c, std::span<const uint8_t> bytes, std::string& scratch, Value& v);

  PageCache& cache_;
  const TableDef& def_;
  std::vector<uint32_t> own_pages_;  // candidate data pages from the owned map
  std::span<const uint32_t> pages_;  // own_pages_, or pages another cursor read
  bool has_var_table_ = false;

  // Scan position.
  size_t page_pos_ = 0;
  size_t end_pos_ = 0;  // the scan stops before pages_[end_pos_]
  Page page_;  // the page at page_pos_ while on_page_
  bool on_page_ = false;
  // Consecutive data pages read with one read: run_count_ pages from
  // run_first_ on, kept in run_, a buffer each (one reused for the next run
  // when no one else holds it, so a page kept by its reader stays as read).
  std::vector<std::shared_ptr<uint8_t[]>> run_;
  uint32_t run_first_ = 0;
  uint32_t run_count_ = 0;
  Page scan_page(size_t pos);
  int slot_ = -1;
  int slots_ = 0;

  // The current row.
  RowId id_;
  Page row_page_;  // the page holding the row's bytes (after overflow pointers)
  uint32_t row_start_ = 0;
  uint32_t row_end_ = 0;
  uint32_t prefix_ = 2;  // bytes of the column count
  uint32_t column_count_ = 0;
  uint32_t mask_length_ = 0;
  const uint8_t* mask_ = nullptr;
  uint32_t var_count_ = 0;
  std::vector<uint16_t> var_offsets_;
  std::vector<std::string> scratch_;  // per column position
  std::string long_raw_;              // a memo's bytes before text decoding
};

}  // namespace jet
