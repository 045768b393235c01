// Text as the file stores it, turned into UTF-8: Jet 4's UCS-2, including its
// compressed form (FF FE, then one byte a character with 00 toggling to two-byte
// mode), and Jet 3's bytes in the database's code page.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jet {

// Appends UTF-8 for little-endian UTF-16 bytes (surrogate pairs combined, a
// lone surrogate or an odd last byte becomes U+FFFD).
void append_utf16le(std::span<const uint8_t> bytes, std::string& out);

// A Jet 4 text or memo value, compressed or not.
void append_jet4_text(std::span<const uint8_t> bytes, std::string& out);

// Jet 3 text in the given Windows code page.
void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out);

// Appends one code point as UTF-8.
void append_utf8(char32_t c, std::string& out);

}  // namespace jet
