// Byte encodings the fixture builder writes: Jet 4 text (UCS-2 or the
// compressed form), index keys, little-endian stores and the RC4 mask of the
// header page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_builder.h"

namespace fixture {

// UTF-16 code units of UTF-8 text; characters beyond the basic plane become
// surrogate pairs. Throws on malformed UTF-8.
std::u16string utf16_of(std::string_view utf8);

// UCS-2 little-endian bytes.
std::string ucs2_bytes(std::u16string_view text);

// The stored bytes of a text value: the compressed form (FF FE, one byte per
// character of U+0001-U+00FF, a 0x00 byte switching to and from two-byte
// characters) when `allow_compressed` and it is shorter, else UCS-2.
std::string jet4_text(std::string_view utf8, bool allow_compressed);

// The index key bytes of one ascending column value (flag byte and value).
std::string index_key(Type type, const Value& v);

// An attachment's FileData as Access stores it uncompressed: type 0, the
// length of what follows, a header naming the file's extension, the bytes.
std::string attachment_data(std::string_view extension, std::string_view content);

void rc4(std::span<const uint8_t> key, std::span<uint8_t> data);

inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void append16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void append32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace fixture
