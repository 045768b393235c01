// Lowercase hex text of raw bytes, as the dump and the row listing show binary values.
#pragma once

#include <string>
#include <string_view>

namespace jettool {

inline void append_hex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  for (unsigned char b : bytes) {
    out[at++] = kDigits[b >> 4];
    out[at++] = kDigits[b & 0x0F];
  }
}

}  // namespace jettool
