// Eight bytes tested at once, for the hot loops that copy text: runs of plain
// bytes are found a word at a time. Little-endian hosts only, as the rest of
// the engine (checked at build time in format.cpp).
#pragma once

#include <cstdint>
#include <cstring>

namespace jet::word {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

inline uint64_t load(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Marks (with its top bit) each byte of `x` below `limit` (at most 0x80).
// The lowest mark is always right; a higher one may be wrong only after a
// byte that is marked rightly.
inline uint64_t bytes_below(uint64_t x, uint8_t limit) { return (x - kOnes * limit) & ~x & kHighs; }

// Marks each byte of `x` equal to `c`, with the same caveat.
inline uint64_t bytes_equal(uint64_t x, uint8_t c) { return bytes_below(x ^ (kOnes * c), 1); }

}  // namespace jet::word
