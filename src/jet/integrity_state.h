// What the parts of the integrity check share: one record a page (its kind
// and owner as its header says, which structure's usage map lists it, which
// structure reaches it, whether the database-wide map marks it free), the
// structures themselves, and the findings. Internal to the check.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/integrity_check.h"

namespace jet::integrity {

// Page owner field of a long-value page: "LVAL" read as a little-endian u32.
inline constexpr uint32_t kLvalOwner = 0x4C41564C;
inline constexpr uint8_t kFreedPage = 0x00;
inline constexpr uint8_t kTdefPage = 0x02;
inline constexpr uint8_t kIndexNode = 0x03;
inline constexpr uint8_t kIndexLeaf = 0x04;
inline constexpr uint8_t kBitmapPage = 0x05;
inline constexpr uint16_t kBadSlots = 0xFFFF;  // a slot table that does not fit its page

enum class Use : uint8_t {
  kNone,
  kHeader,      // page 0
  kDefinition,  // a table definition page
  kMapHolder,   // a data page holding usage-map rows
  kBitmap,      // a bitmap page of a reference usage map
  kData,        // a table's data page
  kLongValue,   // a long-value page of a table's memo or OLE column
  kIndex,       // a page of one physical index
};

// A structure that owns pages: a table's data, one physical index, the long
// values of one column, or a system structure.
struct Owner {
  std::string name;     // as a finding names it: "table 'T'", "index 2 of table 'T'"
  uint32_t table = 0;   // the definition page of its table (0: none)
  Use use = Use::kNone;
};

struct PageRecord {
  uint8_t type = 0;
  uint16_t slots = 0;      // data and long-value pages: the slot count, or kBadSlots
  uint32_t owner = 0;      // the u32 at offset 4
  uint32_t listed_by = 0;  // 1 + the Owner whose usage map lists the page; 0: none
  uint32_t reached_by = 0; // 1 + the Owner whose structure reaches the page; 0: none
  Use system = Use::kNone; // header, definition, map holder or bitmap page
  bool free = false;       // marked free by a set bit of the database-wide map
  bool uncovered = false;  // beyond that map's reach (free when nothing uses it)
};

struct State {
  explicit State(Database& db) : db(db), cache(db.cache()), format(db.cache().format()) {}

  Database& db;
  PageCache& cache;
  const Format& format;
  std::vector<PageRecord> pages;
  std::vector<Owner> owners;  // index + 1 is what listed_by and reached_by hold
  std::vector<Finding> findings;

  uint32_t add_owner(std::string name, uint32_t table, Use use) {
    owners.push_back({std::move(name), table, use});
    return static_cast<uint32_t>(owners.size());
  }
  const Owner& owner(uint32_t id) const { return owners[id - 1]; }
  bool in_file(uint32_t page) const { return page < pages.size(); }

  void fault(uint32_t page, std::string text) { findings.push_back({page, std::move(text), Finding::Kind::kFault}); }
  void note(uint32_t page, std::string text) { findings.push_back({page, std::move(text), Finding::Kind::kNote}); }
  // A damage error a reader threw, as a finding on the page it names.
  // Errors of other kinds (I/O, memory) stop the check: they are rethrown.
  void fault(const Error& e, uint32_t fallback_page, const std::string& where) {
    if (e.number() != err::kDamaged) throw e;
    fault(e.page().value_or(fallback_page), where + e.description());
  }
};

// A table as the check sees it: its definition, read once.
struct CheckedTable {
  std::string name;  // as findings show it (shown_name)
  TableDef def;
  uint32_t data_owner = 0;     // Owner ids
  std::vector<uint32_t> index_owner;         // by real index
  std::vector<uint32_t> long_value_owner;    // by entry of def.long_value_maps
};

// The page pass: reads every page once, in runs, into state.pages, checking
// each data page's slot table; then the database-wide free-page map.
void read_pages(State& state);
// The bytes of the usage-map row at `where` (held by `holder`); 3049 when
// there is no such row.
std::span<const uint8_t> usage_map_row(State& state, PageRow where, Page& holder);
// Each table's usage maps: lists their pages in state.pages, with a fault for
// a page two maps list and for a page of the wrong kind or owner.
void list_table_pages(State& state, std::vector<CheckedTable>& tables);
// Rows of one table: overflow pointers, long values, the stored row count;
// then each of its indexes against the rows (integrity_rows.cpp).
class LongValueRows;
void check_rows_and_indexes(State& state, const CheckedTable& table, LongValueRows& long_values);
// Every page accounted for once; no free page in use. Run last.
void account_for_pages(State& state);

// "page 12 (an index leaf)" style names of a page's kind for findings.
std::string kind_of_page(const PageRecord& page);

}  // namespace jet::integrity
