/*
 * Decodes three stored value forms into text or bytes, each function checking sizes before it
 * reads and returning false for input it cannot accept. Dates are parsed from ASCII digits and
 * printed in ISO form. Decimals are gathered into one 128-bit integer and written out again as
 * four 32-bit words. Attachments are copied or inflated into a local buffer, from which the inner
 * header is then cut.
 */
#include "jet/ace_values.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace jet {
namespace {

// Reads `count` ASCII digits at `at`; false when any is not a digit.
bool digits(std::span<const uint8_t> b, size_t at, size_t count, uint64_t& out) {
  // Does no bounds check, so the caller must know that `at + count` lies within `b`. The longest
  // run used, 19 digits, still fits in 64 bits.
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (b[i] < '0' || b[i] > '9') return false;
    out = out * 10 + (b[i] - '0');
  }
  return true;
}

}  // namespace

bool format_date_time_ext(std::span<const uint8_t> b, std::string& out) {
  uint64_t day = 0, seconds = 0, ticks = 0;
  if (b.size() < kDateTimeExtBytes) return false;
  if (!digits(b, 0, 19, day) || b[19] != ':' || !digits(b, 20, 12, seconds) || !digits(b, 32, 7, ticks)) return false;
  if (b[39] != ':' || b[40] != '7' || b[41] != 0) return false;
  constexpr uint64_t kLastDay = 3652058;  // 9999-12-31
  // Day 0 is 0001-01-01, and 86399 is the last second of a day.
  if (day > kLastDay || seconds >= 86400) return false;
  using namespace std::chrono;
  const year_month_day date{sys_days{year{1} / January / 1} + days{static_cast<int64_t>(day)}};
  char text[40];
  // 45296 seconds print as 12:34:56: 45296 / 3600 is 12, 45296 / 60 % 60 is 34 and 45296 % 60 is
  // 56.
  const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.%07u", static_cast<int>(date.year()),
                              static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                              static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                              static_cast<unsigned>(seconds % 60), static_cast<unsigned>(ticks));
  out.assign(text, static_cast<size_t>(n));
  return true;
}

bool calculated_decimal(std::span<const uint8_t> b, std::string& out, uint8_t& scale) {
  if (b.size() < 4) return false;
  scale = b[2];
  const bool negative = b[3] != 0;
  // A 16-byte value leaves 12 bytes after its 4-byte head: one leading 32-bit word, then one
  // 64-bit word. Bytes beyond a multiple of 4 are ignored.
  const size_t length = std::min<size_t>((b.size() - 4) / 4 * 4, 16);
  unsigned __int128 magnitude = 0;
  size_t at = 4;
  if (length % 8 == 4) {
    uint32_t word;
    std::memcpy(&word, b.data() + at, 4);
    magnitude = word;
    at += 4;
  }
  for (; at + 8 <= 4 + length; at += 8) {
    uint64_t word;
    std::memcpy(&word, b.data() + at, 8);
    magnitude = (magnitude << 64) | word;
  }
  if (scale > 28) return false;
  out.assign(17, '\0');
  out[0] = static_cast<char>(negative ? 0x80 : 0x00);
  for (int word = 0; word < 4; ++word) {
    // Word 0 takes the top 32 bits of the magnitude and word 3 the lowest.
    const auto w = static_cast<uint32_t>(magnitude >> (32 * (3 - word)));
    std::memcpy(out.data() + 1 + 4 * word, &w, 4);
  }
  return true;
}

namespace {

// Deflate turns at most 258 bytes into one bit-pair code: no stream inflates
// to much more than 1032 times its size.
constexpr uint64_t kMostInflation = 1032;

// Inflates `in` into `out` a piece at a time, so the memory taken grows with
// what the data really inflates to, never past `length`; true when the
// stream ends there exactly.
bool inflate_exactly(std::span<const uint8_t> in, uint32_t length, std::string& out) {
  // Zeroed allocator fields make zlib use its own default allocation.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::vector<Bytef> piece(1 << 16);
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    result = inflate(&z, Z_NO_FLUSH);
    const size_t produced = piece.size() - z.avail_out;
    if (produced > length - out.size()) break;
    out.append(reinterpret_cast<const char*>(piece.data()), produced);
    if (result == Z_OK && produced == 0 && z.avail_in == 0) break;  // cut off
  }
  inflateEnd(&z);
  return result == Z_STREAM_END && out.size() == length;
}

}  // namespace

bool unwrap_attachment(std::span<const uint8_t> stored, std::string& out) {
  if (stored.size() < 8) return false;
  uint32_t type, length;
  std::memcpy(&type, stored.data(), 4);
  std::memcpy(&length, stored.data() + 4, 4);
  const std::span<const uint8_t> body = stored.subspan(8);
  // Filled in place of `out`, which is therefore untouched when a later check fails.
  std::string content;
  if (type == 0) {
    if (length > body.size()) return false;
    content.assign(reinterpret_cast<const char*>(body.data()), length);
  } else if (type == 1) {
    // A body of 100 bytes may declare at most 1032 * 100 + 64 = 103264 bytes. The size limit keeps
    // the cast to zlib's 32-bit input count from cutting the value.
    if (uint64_t{length} > kMostInflation * body.size() + 64 || body.size() > 0xFFFFFFFFu) return false;
    if (!inflate_exactly(body, length, content)) return false;
  } else {
    return false;
  }
  if (content.size() < 4) return false;
  uint32_t header;
  std::memcpy(&header, content.data(), 4);
  // The header length includes its own 4 bytes, so it cannot be less. With 30 bytes of content and
  // a header of 20, the file is the last 10 bytes; a header as long as the content gives an empty
  // file.
  if (header < 4 || header > content.size()) return false;
  out.assign(content, header);
  return true;
}

}  // namespace jet
