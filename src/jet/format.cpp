/*
 * Builds one constant layout table for each supported version and looks them up in two ways: by
 * version, or by the engine name and version byte read from page 0. Jet 3 has its own offsets,
 * while the later versions get theirs from one shared function. Both lookups return entries with
 * static lifetime, so callers may keep the pointer or reference.
 */
#include "jet/format.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the engine reads little-endian fields directly");

namespace jet {

namespace {

constexpr char kJetEngine[] = "Standard Jet DB";
constexpr char kAceEngine[] = "Standard ACE DB";

// The entry mask ends where the entries begin (0x16 + 0xE2 = 0xF8). Its 226 bytes give 1808 bits,
// enough to mark an entry end anywhere in the 1800 bytes that follow.
const Format kJet3{
      .version = Version::kJet3, .name = "jet3", .version_byte = 0, .engine_name = kJetEngine, .page_size = 0x800,
      .data_row_count = 0x08, .data_row_table = 0x0A,
      .tdef_row_count = 0x0C, .tdef_autonumber = 0x10, .tdef_table_type = 0x14,
      .tdef_max_columns = 0x15, .tdef_var_columns = 0x17, .tdef_columns = 0x19,
      .tdef_logical_index_count = 0x1B, .tdef_real_index_count = 0x1F,
      .tdef_owned_map = 0x23, .tdef_free_map = 0x27, .tdef_header_end = 0x2B,
      .real_index_count_block = 8, .column_descriptor = 18,
      .real_index_descriptor = 39, .logical_index_descriptor = 20,
      .index_prev = 0x08, .index_next = 0x0C, .index_tail = 0x10, .index_prefix = 0x14, .index_node_marker = 0x15,
      .index_mask_offset = 0x16, .index_mask_length = 0xE2, .index_first_entry = 0xF8,
      .lval_chain_row_max = 2032,
};

// An offset changed here changes for Jet 4 and every ACE version at once. The mask again meets the
// first entry: 0x1B + 0x1C5 = 0x1E0.
constexpr Format jet4_layout(Version version, const char* name, uint8_t version_byte, const char* engine) {
  return Format{
      .version = version, .name = name, .version_byte = version_byte, .engine_name = engine, .page_size = 0x1000,
      .data_row_count = 0x0C, .data_row_table = 0x0E,
      .tdef_row_count = 0x10, .tdef_autonumber = 0x14, .tdef_table_type = 0x28,
      .tdef_max_columns = 0x29, .tdef_var_columns = 0x2B, .tdef_columns = 0x2D,
      .tdef_logical_index_count = 0x2F, .tdef_real_index_count = 0x33,
      .tdef_owned_map = 0x37, .tdef_free_map = 0x3B, .tdef_header_end = 0x3F,
      .real_index_count_block = 12, .column_descriptor = 25,
      .real_index_descriptor = 52, .logical_index_descriptor = 28,
      .index_prev = 0x0C, .index_next = 0x10, .index_tail = 0x14, .index_prefix = 0x18, .index_node_marker = 0x1A,
      .index_mask_offset = 0x1B, .index_mask_length = 0x1C5, .index_first_entry = 0x1E0,
      .lval_chain_row_max = 4076,
  };
}

// Access 2007 (ACE12), 2010 (ACE14), 2016 (ACE16) and 2019 (ACE17) formats;
// no file with version byte 4 is known.
const Format kJet4 = jet4_layout(Version::kJet4, "jet4", 1, kJetEngine);
const Format kAce12 = jet4_layout(Version::kAce12, "ace12", 2, kAceEngine);
const Format kAce14 = jet4_layout(Version::kAce14, "ace14", 3, kAceEngine);
const Format kAce16 = jet4_layout(Version::kAce16, "ace16", 5, kAceEngine);
const Format kAce17 = jet4_layout(Version::kAce17, "ace17", 6, kAceEngine);

// Both lookups search only this list, so a new format must be added here to be found.
const Format* const kAll[] = {&kJet3, &kJet4, &kAce12, &kAce14, &kAce16, &kAce17};

}  // namespace

const Format& Format::of(Version version) {
  for (const Format* f : kAll)
    if (f->version == version) return *f;
  // Reached only for a value outside the six listed versions.
  return kJet4;
}

const Format* Format::recognise(const char* engine_name, uint8_t version_byte) {
  // Both must match: "Standard Jet DB" with byte 2 finds nothing, although 2 is valid for ACE.
  for (const Format* f : kAll)
    if (f->version_byte == version_byte && std::strcmp(f->engine_name, engine_name) == 0) return f;
  return nullptr;
}

}  // namespace jet
