/*
 * Turns fixture values into stored bytes: text, index keys, attachment payloads and an RC4 mask.
 * Whatever starts as UTF-8 passes through utf16_of first, and both the plain text form and the
 * compressed one are built from the code units it returns. Index keys are made so that comparing
 * them byte by byte gives the order of the values. No state survives a call, and only rc4 changes
 * its argument in place.
 */
#include "fixture_encode.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace fixture {
namespace {

// General sort order codes of the characters indexed text may hold.
uint8_t general_code(char16_t c) {
  // Digits lie two apart, from 0x36 for 0 to 0x48 for 9, so they sort after the space and before
  // the letters.
  if (c >= u'0' && c <= u'9') return static_cast<uint8_t>(0x36 + 2 * (c - u'0'));
  static const uint8_t letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
                                      0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
  // Both cases read the same table, so keys that differ only in case come out equal.
  if (c >= u'a' && c <= u'z') return letters[c - u'a'];
  if (c >= u'A' && c <= u'Z') return letters[c - u'A'];
  if (c == u' ') return 0x07;
  throw std::runtime_error("indexed text may hold only ASCII letters, digits and spaces");
}

void append_be(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// IEEE bits that sort as unsigned big-endian numbers.
uint64_t sortable(uint64_t bits, int width) {
  // Setting the sign bit lifts positives above negatives, and inverting a negative reverses its
  // order by magnitude: 1.0 (0x3FF0...) becomes 0xBFF0..., -1.0 (0xBFF0...) becomes 0x400F....
  uint64_t sign = uint64_t{1} << (width - 1);
  // A 64-bit shift of a 64-bit number is undefined in C++, hence the separate case for full width.
  uint64_t all = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  return (bits & sign) ? (~bits & all) : (bits | sign);
}

}  // namespace

std::u16string utf16_of(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // The second test stops a sequence cut off by the end of the string before the loop below
    // reads past it.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size())
      throw std::runtime_error("malformed UTF-8 in a fixture value");
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string ucs2_bytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) append16(out, c);
  return out;
}

std::string jet4_text(std::string_view utf8, bool allow_compressed) {
  std::u16string u = utf16_of(utf8);
  std::string plain = ucs2_bytes(u);
  if (!allow_compressed || u.empty()) return plain;
  // Readers split the value at every 0x00 byte, so each character of U+0001-
  // U+00FF goes in a one-byte run and no two-byte character may hold a zero byte.
  auto narrow = [](char16_t c) { return c >= 0x01 && c <= 0xFF; };
  std::string packed = "\xFF\xFE";
  bool compressed_mode = true;
  for (char16_t c : u) {
    if (!narrow(c) && (c & 0xFF) == 0) return plain;
    if (narrow(c) != compressed_mode) {
      packed.push_back('\0');
      compressed_mode = !compressed_mode;
    }
    if (compressed_mode)
      packed.push_back(static_cast<char>(c));
    else
      append16(packed, c);
  }
  // A tie keeps the plain form: two ASCII letters take 4 bytes either way, while three take 5
  // packed against 6.
  return packed.size() < plain.size() ? packed : plain;
}

std::string index_key(Type type, const Value& v) {
  std::string key;
  if (v.kind == Value::kNull) return std::string(1, '\0');
  key.push_back('\x7F');
  switch (type) {
    case Type::kByte: append_be(key, static_cast<uint64_t>(v.integer) & 0xFF, 1); break;
    // Flipping the sign bit makes signed order match unsigned bytes: -1, 0 and 1 become 0x7FFF,
    // 0x8000 and 0x8001.
    case Type::kInteger: append_be(key, (static_cast<uint64_t>(v.integer) & 0xFFFF) ^ 0x8000, 2); break;
    case Type::kLong: append_be(key, (static_cast<uint64_t>(v.integer) & 0xFFFFFFFF) ^ 0x80000000, 4); break;
    case Type::kBigInt:
    case Type::kCurrency: append_be(key, static_cast<uint64_t>(v.integer) ^ (uint64_t{1} << 63), 8); break;
    case Type::kDouble:
    case Type::kDateTime: append_be(key, sortable(std::bit_cast<uint64_t>(v.real), 64), 8); break;
    case Type::kText: {
      std::u16string u = utf16_of(v.bytes);
      while (!u.empty() && u.back() == u' ') u.pop_back();
      if (u.size() > 255) throw std::runtime_error("indexed text longer than 255 characters");
      for (char16_t c : u) key.push_back(static_cast<char>(general_code(c)));
      // This end mark is below every character code, so a prefix sorts first: the key of "A" (7F
      // 4A 01) comes before that of "AB" (7F 4A 4C).
      key.push_back('\x01');
      key.push_back('\x00');
      break;
    }
    default:
      throw std::runtime_error("the builder indexes only byte, integer, long, currency, Large Number, double, date "
                               "and text");
  }
  return key;
}

std::string attachment_data(std::string_view extension, std::string_view content) {
  std::string name = ucs2_bytes(utf16_of(extension));
  name += std::string(2, '\0');
  std::string header;
  // The 12 covers the three 4-byte fields; "txt" with its terminator takes 8 bytes, giving a
  // length of 20 and a count of 4.
  append32(header, static_cast<uint32_t>(12 + name.size()));
  append32(header, 1);
  append32(header, static_cast<uint32_t>(name.size() / 2));
  header += name;
  std::string out;
  append32(out, 0);
  append32(out, static_cast<uint32_t>(header.size() + content.size()));
  return out + header + std::string(content);
}

void rc4(std::span<const uint8_t> key, std::span<uint8_t> data) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  // The key must not be empty, since its length is the divisor that repeats it over the 256 steps.
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[static_cast<size_t>(i) % key.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  int i = 0, j = 0;
  for (uint8_t& b : data) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    b ^= s[(s[i] + s[j]) & 0xFF];
  }
}

}  // namespace fixture
