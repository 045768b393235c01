// The builder's deterministic values: every generated cell comes from the
// seed and its place (table, row, column) through one mixing function
// (splitmix64's finaliser), so a file is the same for the same seed.
#pragma once

#include <cstdint>

namespace fixture {

inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline uint64_t hash(uint64_t seed, uint64_t table, uint64_t row, uint64_t column) {
  return mix(mix(mix(seed) ^ table) ^ row) ^ mix(column);
}

}  // namespace fixture
