// The database header (page 0): which version of the engine wrote the file,
// its page size, code page and sort order, whether its pages are encoded and
// whether it has a password or (ACE) Office encryption. The header bytes past
// 0x18 are masked and unmasked here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "jet/format.h"

namespace jet {

struct Header {
  const Format* format = nullptr;
  uint16_t code_page = 1252;     // Jet 3 text; not used for Jet 4 text
  uint16_t sort_order = 1033;    // LCID of the default sort order
  uint8_t sort_version = 0;      // Jet 4 / ACE: 0 legacy, 1 the 2010 "General"
  uint32_t encoding_key = 0;     // 0 = pages are not encoded (never set for ACE)
  bool has_password = false;     // a Jet password, or ACE Office encryption
  // ACE Office encryption: what page 0 says of it ("agile (AES)", ...),
  // empty for a file that is not encrypted.
  std::string encryption;
};

// Reads the header from the first bytes of the file (at least 0x800 bytes are
// needed). Not a database file, or one of a version this program does not
// know: error 3343.
Header parse_header(std::span<const uint8_t> page0, const std::string& file_name);

// XORs the masked header area in place (masking and unmasking are the same).
void toggle_header_mask(std::span<uint8_t> page0, Version version);

// Encodes or decodes one page in place with the database's key (symmetric).
void toggle_page_encoding(std::span<uint8_t> page, uint32_t page_number, uint32_t key);

}  // namespace jet
