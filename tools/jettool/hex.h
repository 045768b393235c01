// Lowercase hex text of raw bytes, as the dump and the row listing show binary values.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace jettool {

// The two digits of every byte value, so that a byte costs one two-byte store.
inline constexpr std::array<char, 512> kHexPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (int b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 0x0F];
  }
  return pairs;
}();

// Writes the hex of `bytes` at `out`, which has room for twice their count;
// returns the end.
inline char* write_hex(char* out, std::string_view bytes) {
  for (unsigned char b : bytes) {
    std::memcpy(out, &kHexPairs[2 * size_t{b}], 2);
    out += 2;
  }
  return out;
}

inline void append_hex(std::string& out, std::string_view bytes) {
  const size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  write_hex(out.data() + at, bytes);
}

}  // namespace jettool
