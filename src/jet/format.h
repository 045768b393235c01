// The layout constants that differ between Jet 3 and Jet 4 files, in one place,
// so the parsers of each structure read the version-specific offsets from here.
#pragma once

#include <cstdint>

namespace jet {

enum class Version { kJet3, kJet4 };

struct Format {
  Version version;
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

  bool jet4() const { return version == Version::kJet4; }

  static const Format& of(Version version);
};

}  // namespace jet
