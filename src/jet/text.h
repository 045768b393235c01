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

// The same text written straight into a caller's buffer, which needs room
// for jet4_text_room(bytes.size()) bytes (the writer may store a few bytes
// past the text's end within that room); returns the text's end. With
// kBackslash, a backslash, tab, line feed or carriage return is written as
// the two characters \\, \t, \n or \r, and nothing else changes.
enum class TextEscape : uint8_t { kNone, kBackslash };
inline size_t jet4_text_room(size_t stored_bytes) { return 2 * stored_bytes + 3; }
char* write_jet4_text(std::span<const uint8_t> bytes, char* out, TextEscape escape);

// Jet 3 text in the given Windows code page.
void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out);

// Appends one code point as UTF-8.
void append_utf8(char32_t c, std::string& out);

}  // namespace jet
