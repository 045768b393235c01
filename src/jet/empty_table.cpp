#include "jet/empty_table.h"

#include <algorithm>
#include <cstring>

#include "jet/bytes.h"
#include "jet/complex_rows.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/index_rewrite.h"
#include "jet/long_value.h"
#include "jet/page_release.h"
#include "jet/referential.h"
#include "jet/transaction.h"

namespace jet {
namespace {

constexpr uint16_t kDeletedRowFlags = row_flag::kDeleted | row_flag::kOverflow;

void zero(Transaction& tx, uint32_t page, uint32_t start, uint32_t end) {
  if (start >= end) return;
  auto bytes = tx.change(page);
  std::fill(bytes.begin() + start, bytes.begin() + end, 0);
}

// Whether bytes [start, end) of `p` are all zero, eight at a time.
bool all_zero(const uint8_t* p, uint32_t start, uint32_t end) {
  const uint8_t* at = p + start;
  const uint8_t* stop = p + end;
  for (; at + 8 <= stop; at += 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    if (word != 0) return false;
  }
  for (; at < stop; ++at)
    if (*at != 0) return false;
  return true;
}

// The rows a table's live rows reach through overflow pointers. They are
// flagged deleted, as every overflow row is, yet hold the live rows' data.
// Read from the slot tables alone, each chain followed to its end.
std::vector<uint64_t> live_overflow_rows(Database& db, const TableDef& def) {
  PageCache& cache = db.cache();
  const Format& f = cache.format();
  std::vector<uint64_t> out;
  RowCursor rows = db.rows(def);
  for (uint32_t number : rows.data_pages()) {
    Page page = cache.page(number);
    if (page.type() != kDataPage || load_u32(page.data() + 4) != def.page) continue;
    uint16_t count = slot_count(page, f);
    for (uint16_t i = 0; i < count; ++i) {
      Slot slot = read_slot(page, f, i, count);
      if (slot.deleted() || !slot.overflow()) continue;
      Page at = page;
      for (int hop = 0; hop < 16 && slot.overflow() && slot.end - slot.start >= 4; ++hop) {
        PageRow target = PageRow::from_u32(load_u32(at.data() + slot.start));
        out.push_back(row_key(RowId{target.page, target.row}));
        at = cache.page(target.page);
        if (at.type() != kDataPage || target.row >= slot_count(at, f)) break;
        slot = read_slot(at, f, target.row);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The same, from the first overflow rows of the live rows (the pointers in
// their header slots, which the deletion's own scan saw): each chain is
// followed to its end, as this write sees the pages.
std::vector<uint64_t> overflow_chains(Transaction& tx, std::vector<uint64_t> first_rows) {
  std::vector<uint64_t> out;
  for (uint64_t key : first_rows) {
    RowId row = row_of(key);
    for (int hop = 0; hop < 16; ++hop) {
      out.push_back(row_key(row));
      Page at = tx.read(row.page);
      if (at.type() != kDataPage || row.row >= slot_count(at, tx.format())) break;
      Slot slot = read_slot(at, tx.format(), static_cast<uint16_t>(row.row));
      if (!slot.overflow() || slot.end - slot.start < 4) break;
      PageRow next = PageRow::from_u32(load_u32(at.data() + slot.start));
      row = RowId{next.page, next.row};
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The first overflow row of a live row whose header slot is a pointer.
void note_overflow(RowCursor& row, const Format& f, std::vector<uint64_t>& first_rows) {
  const Page& page = row.row_page();
  RowId id = row.id();
  if (page.number() != id.page) return;
  Slot slot = read_slot(page, f, static_cast<uint16_t>(id.row));
  if (slot.deleted() || !slot.overflow() || slot.end - slot.start < 4) return;
  PageRow target = PageRow::from_u32(load_u32(page.data() + slot.start));
  first_rows.push_back(row_key(RowId{target.page, target.row}));
}

// Clears a deleted slot: its bytes zeroed, and one flagged deleted alone (an
// old copy of a moved row) flagged as Access flags deleted rows, so that no
// reader takes it for a blank row.
void clear_slot(Transaction& tx, uint32_t number, uint16_t i) {
  Page page = tx.read(number);
  const Format& f = tx.format();
  Slot slot = read_slot(page, f, i);
  if (!all_zero(page.data(), slot.start, slot.end)) zero(tx, number, slot.start, slot.end);
  if (!slot.overflow()) {
    uint16_t entry = static_cast<uint16_t>(slot.raw | kDeletedRowFlags);
    std::memcpy(&tx.change(number)[f.data_row_table + 2u * i], &entry, 2);
  }
}

// Zeroes what a rewritten data page keeps of rows that are gone: the free
// space between its slot table and its lowest row, where Access leaves old
// copies of rows and memo text, and the bytes of every deleted slot but the
// overflow rows of live rows (`live_targets`). With `later`, deleted slots
// that still hold bytes or lack a flag are listed there instead, for when
// every live row's overflow rows are known.
void scrub_page(Transaction& tx, uint32_t number, const std::vector<uint64_t>& live_targets,
                std::vector<uint64_t>* later = nullptr) {
  Page page = tx.read(number);
  if (page.type() != kDataPage) return;
  const Format& f = tx.format();
  uint16_t count = slot_count(page, f);
  uint32_t table_end = f.data_row_table + 2u * count;
  // Each slot's bounds are checked before any byte is zeroed.
  uint32_t lowest = page.size();
  for (uint16_t i = 0; i < count; ++i) lowest = std::min(lowest, read_slot(page, f, i, count).start);
  if (table_end < lowest && !all_zero(page.data(), table_end, lowest)) zero(tx, number, table_end, lowest);
  page = tx.read(number);
  for (uint16_t i = 0; i < count; ++i) {
    Slot slot = read_slot(page, f, i, count);
    if (!slot.deleted()) continue;
    if (slot.overflow() && all_zero(page.data(), slot.start, slot.end)) continue;  // cleared already
    uint64_t key = row_key(RowId{number, i});
    if (later)
      later->push_back(key);
    else if (!holds(live_targets, key))
      clear_slot(tx, number, i);
  }
}

// Flags the row's header slot deleted and zeroes every byte it owns: the slot,
// the overflow rows behind it, and its memo and OLE data on LVAL pages. Pages
// other than the row's own that it touched are added to `others`. `rows`
// stands on the row.
void delete_row(Transaction& tx, RowCursor& rows, const TableDef& def, std::vector<uint32_t>& others) {
  PageCache& cache = tx.database().cache();
  RowId id = rows.id();
  std::vector<PageRow> lval_rows;
  for (size_t p = 0; p < def.columns.size(); ++p) {
    std::span<const uint8_t> stored;
    if (def.columns[p].long_value() && rows.stored_bytes(p, stored) && !stored.empty()) {
      auto found = long_value_rows(cache, stored, rows.row_page().number());
      lval_rows.insert(lval_rows.end(), found.begin(), found.end());
    }
  }
  for (PageRow r : lval_rows) {
    Page page = tx.read(r.page);
    Slot slot = read_slot(page, tx.format(), r.row);
    zero(tx, r.page, slot.start, slot.end);
    others.push_back(r.page);
  }

  // The home slot and every overflow row behind it: zeroed and flagged as
  // Access flags deleted rows (both bits, which every reader skips).
  PageRow at{id.page, static_cast<uint8_t>(id.row)};
  Page other;
  for (int hop = 0;; ++hop) {
    // The home page as the scan read it saves reading it again (and is not
    // shared once a row).
    const Page& page =
        hop == 0 && rows.row_page().number() == at.page ? rows.row_page() : (other = cache.page(at.page));
    Slot slot = read_slot(page, tx.format(), at.row);
    uint32_t pointer = slot.overflow() && slot.end - slot.start >= 4 ? load_u32(page.data() + slot.start) : 0;
    auto bytes = tx.change(at.page, page);
    std::fill(bytes.begin() + slot.start, bytes.begin() + slot.end, 0);
    uint16_t entry = static_cast<uint16_t>(slot.raw | kDeletedRowFlags);
    std::memcpy(&bytes[tx.format().data_row_table + 2u * at.row], &entry, 2);
    if (at.page != id.page) others.push_back(at.page);
    if (pointer == 0 || hop == 16) break;
    at = PageRow::from_u32(pointer);
  }
}

// The complex keys the row holds in the columns `keys` names.
void gather_keys(RowCursor& row, ComplexKeys& keys) {
  for (size_t i = 0; i < keys.columns.size(); ++i) {
    std::span<const uint8_t> stored;
    if (row.stored_bytes(keys.columns[i], stored) && stored.size() == 4)
      keys.keys[i].push_back(load_u32(stored.data()));
  }
}

}  // namespace

void delete_rows(Transaction& tx, const TableDeletion& t, ComplexKeys* keys) {
  Database& db = tx.database();
  RowCursor rows = db.rows(t.def);
  // Rows go in page order, so each page is read once; a page is scrubbed
  // once its last row is gone, the other pages touched at the end.
  std::vector<uint32_t> others;
  uint32_t current = 0;
  size_t deleted = 0;
  // When rows may stay, the overflow rows of those that stay are kept. A
  // deletion that scans the whole table learns them from its scan, and
  // leaves the deleted slots that may be such rows to the end; one that
  // seeks its rows reads the slot tables first.
  bool scans_table = t.all || t.key_match || !t.null_key_columns.empty();
  std::vector<uint64_t> live_targets, first_overflow_rows, undecided;
  if (!scans_table) live_targets = live_overflow_rows(db, t.def);
  std::vector<uint64_t>* later = t.all || !scans_table ? nullptr : &undecided;
  auto keep = [&](RowCursor& at) {
    if (later) note_overflow(at, tx.format(), first_overflow_rows);
  };
  auto remove = [&](RowCursor& at) {
    RowId id = at.id();
    if (deleted != 0 && id.page != current) scrub_page(tx, current, live_targets, later);
    if (keys) gather_keys(at, *keys);
    delete_row(tx, at, t.def, others);
    current = id.page;
    ++deleted;
  };
  // The rows whose index entries go: t.rows, or those of them that went.
  const std::vector<uint64_t>* removed = &t.rows;
  std::vector<uint64_t> went;
  size_t live_rows = t.live_rows;
  // With a key match, the rows that stay: those with a NULL in their key.
  std::vector<uint64_t> stay;
  auto null_key = [&](RowCursor& at) {
    for (size_t p : t.null_key_columns)
      if (at.value(p).is_null()) return true;
    return false;
  };
  if (t.all) {
    // One scan finds every row and deletes it as it goes.
    for (RowCursor scan = db.rows(t.def); scan.next();) remove(scan);
  } else if (t.key_match) {
    // Every row with no NULL in its key goes; the same scan counts the
    // table's rows, and what went must be what the index walk matched.
    live_rows = 0;
    uint64_t hash_sum = 0;
    for (RowCursor scan = db.rows(t.def); scan.next();) {
      ++live_rows;
      uint64_t key = row_key(scan.id());
      if (null_key(scan)) {
        stay.push_back(key);
        keep(scan);
        continue;
      }
      hash_sum += row_hash(key);
      remove(scan);
    }
    if (deleted != t.key_match->rows || hash_sum != t.key_match->hash_sum)
      damaged(t.def.page, "an index of " + shown_name(t.name) + " names other rows than the table holds");
    std::sort(stay.begin(), stay.end());
  } else if (!t.null_key_columns.empty()) {
    // The rows the index named go unless a key column holds a NULL; the same
    // scan counts the table's rows.
    const std::vector<uint64_t>& named = t.rows;
    std::vector<bool> seen(named.size()), gone(named.size());
    live_rows = 0;
    // Both go in page order as a rule: the search walks on from the last
    // match, and only a row that comes before it searches all the names.
    size_t next = 0;
    uint64_t last = 0;
    for (RowCursor scan = db.rows(t.def); scan.next();) {
      ++live_rows;
      uint64_t key = row_key(scan.id());
      if (key < last) next = static_cast<size_t>(std::lower_bound(named.begin(), named.end(), key) - named.begin());
      last = key;
      while (next < named.size() && named[next] < key) ++next;
      if (next == named.size() || named[next] != key || seen[next]) {
        keep(scan);
        continue;
      }
      seen[next] = true;
      if (null_key(scan)) {
        keep(scan);
        continue;
      }
      gone[next] = true;
      remove(scan);
    }
    // A row the scan did not reach is looked up on its own, as the index names it.
    for (size_t i = 0; i < named.size(); ++i) {
      if (seen[i] || !rows.seek(row_of(named[i])) || null_key(rows)) continue;
      gone[i] = true;
      remove(rows);
    }
    // The list is needed only when some rows stay.
    if (deleted < live_rows) {
      went.reserve(deleted);
      for (size_t i = 0; i < named.size(); ++i)
        if (gone[i]) went.push_back(named[i]);
    }
    removed = &went;
  } else {
    for (uint64_t key : t.rows) {
      RowId id = row_of(key);
      if (!rows.seek(id)) damaged(id.page, "a row to delete is no longer there");
      remove(rows);
    }
  }
  if (deleted == 0) {
    // No row was there, yet a stale stored count may say there are some.
    if (t.all && t.def.row_count != 0) std::memset(&tx.change(t.def.page)[tx.format().tdef_row_count], 0, 4);
    return;
  }
  scrub_page(tx, current, live_targets, later);
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  for (uint32_t page : others)
    if (page != current) scrub_page(tx, page, live_targets, later);
  if (!undecided.empty()) {
    // Every row that stays is known now, and so are the rows its overflow
    // pointers reach: the other deleted slots are cleared.
    live_targets = overflow_chains(tx, std::move(first_overflow_rows));
    std::sort(undecided.begin(), undecided.end());
    undecided.erase(std::unique(undecided.begin(), undecided.end()), undecided.end());
    for (uint64_t key : undecided)
      if (!holds(live_targets, key)) clear_slot(tx, row_of(key).page, static_cast<uint16_t>(row_of(key).row));
  }

  size_t live = t.all ? deleted : live_rows;
  uint32_t remaining = static_cast<uint32_t>(live - std::min(live, deleted));
  auto tdef = tx.change(t.def.page);
  std::memcpy(&tdef[tx.format().tdef_row_count], &remaining, 4);

  bool all = t.all || deleted >= live_rows;
  for (const RealIndex& index : t.def.real_indexes) {
    if (all) {
      clear_index(tx, t.def, index);
    } else {
      if (t.key_match)
        remove_index_rows(tx, t.def, index, stay, true);
      else
        remove_index_rows(tx, t.def, index, *removed);
    }
  }
}

std::string lock_file_path(const std::string& database_path) {
  size_t slash = database_path.rfind('/');
  size_t dot = database_path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return database_path + ".ldb";
  return database_path.substr(0, dot) + ".ldb";
}

void empty_table(Database& db, std::string_view name, size_t batch_pages) {
  const CatalogObject& table = db.table(name);
  if (!db.file().writable())
    throw Error(err::kReadOnly, "The database " + db.file_name() + " is read-only; nothing was deleted.")
        .set_file(db.file_name());
  if (db.env()) {
    std::string lock = lock_file_path(db.file_name());
    if (db.env()->exists(lock))
      throw Error(err::kLocked, "The database may be open in another program: its lock file " + lock +
                                    " exists. Close that program, or remove the file if it is left over; nothing was deleted.")
          .set_file(db.file_name())
          .set_other(lock);
  }
  // The transaction rolls back as the exhaustion unwinds, before it is reported.
  reporting_memory("emptying " + shown_name(table.name) + " in " + db.file_name() + "; nothing was changed", [&] {
    Transaction tx(db, batch_pages);
    auto plan = plan_emptying(db, table);
    // A table whose every row goes gives its pages back, with those of the
    // flat tables of its complex columns; one that keeps rows has them
    // deleted where they lie, and the flat rows of its deleted rows go too.
    PageRelease release(tx, plan);
    FlatRowDeletion flat_rows(db);
    for (const auto& [page, deletion] : plan) {
      if (!deletes_any(deletion)) continue;
      ComplexKeys keys = flat_rows.keys_wanted(deletion);
      if (!rows_known_to_stay(deletion) && release.give_back(deletion))
        flat_rows.given_back(deletion);
      else
        delete_rows(tx, deletion, &keys);
      flat_rows.add(deletion, std::move(keys));
    }
    flat_rows.delete_flat_rows(tx);
    release.commit();
  });
}

}  // namespace jet
