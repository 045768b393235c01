// The layout constants and facts that differ between the versions of the
// format, in one place, so the parsers of each structure read the
// version-specific offsets and rules from here. Jet 3 and Jet 4 differ in
// layout; the ACE versions (Access 2007 and later) share Jet 4's layout and
// add what the accessors at the end say.
#pragma once

#include <cstdint>

namespace jet {

enum class Version { kJet3, kJet4, kAce12, kAce14, kAce16, kAce17 };

struct Format {
  Version version;
  const char* name;         // "jet3", "jet4", "ace12", ... as the dumps spell it
  uint8_t version_byte;     // at 0x14 of page 0
  const char* engine_name;  // at 4 of page 0, NUL-terminated
  uint32_t page_size;

  // Data pages.
  uint32_t data_row_count;   // u16 slot count
  uint32_t data_row_table;   // first u16 slot entry

  // Table definition header (offsets into the logical buffer).
  uint32_t tdef_row_count;
  uint32_t tdef_autonumber;
  uint32_t tdef_table_type;
  uint32_t tdef_max_columns;
  uint32_t tdef_var_columns;
  uint32_t tdef_columns;
  uint32_t tdef_logical_index_count;
  uint32_t tdef_real_index_count;
  uint32_t tdef_owned_map;
  uint32_t tdef_free_map;
  uint32_t tdef_header_end;
  uint32_t real_index_count_block;  // per real index, before the columns
  uint32_t column_descriptor;       // bytes per column descriptor
  uint32_t real_index_descriptor;
  uint32_t logical_index_descriptor;

  // Index pages.
  uint32_t index_prev;
  uint32_t index_next;
  uint32_t index_tail;
  uint32_t index_prefix;        // shared-prefix length: 1 byte in Jet 3, 2 in Jet 4
  uint32_t index_node_marker;
  uint32_t index_mask_offset;
  uint32_t index_mask_length;
  uint32_t index_first_entry;

  // Long values: largest row of a page chain, pointer included.
  uint32_t lval_chain_row_max;

  // Jet 4's page, table-definition, row and index layouts (ACE keeps them).
  bool jet4() const { return version != Version::kJet3; }
  // An Access 2007+ file. What ACE adds to Jet 4:
  // - the 4 bytes at 0x3E of the decoded header are not a page-encoding key
  //   but mark Office encryption (with a password; page 0 stays plain), and
  //   the Jet 4 password field holds no password;
  // - column types 0x12 (complex: attachment, multi-value, version history),
  //   0x13 (Large Number), 0x14 (Date/Time Extended), and calculated columns;
  // - a second "General" sort order for text (sort version 1 in the 4 bytes
  //   of a sort order: u16 locale, 0, version);
  // - the table definition keeps the last complex key issued at
  //   tdef_complex_key.
  bool ace() const { return version >= Version::kAce12; }
  bool office_encryption() const { return ace(); }
  bool has_password_field() const { return !ace(); }
  static constexpr uint32_t tdef_complex_key = 28;

  static const Format& of(Version version);
  // The format whose page 0 names `engine_name` and holds `version_byte`;
  // nullptr for a version this program does not know.
  static const Format* recognise(const char* engine_name, uint8_t version_byte);
};

}  // namespace jet
