/*
 * Compares names with letter case ignored and makes names fit for messages. Comparison tries a
 * bytewise ASCII pass first and falls back to ICU case folding, while display decodes one code
 * point at a time and either copies or escapes it.
 */
#include "jet/names.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

namespace jet {

bool same_name(std::string_view a, std::string_view b) {
  // Unequal sizes do not settle the matter: the Kelvin sign takes three bytes in UTF-8 yet folds
  // to the one-byte "k".
  if (a.size() == b.size()) {
    bool ascii_equal = true;
    for (size_t i = 0; i < a.size() && ascii_equal; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) {
        ascii_equal = false;
        break;
      }
      if (x != y && (x | 0x20) != (y | 0x20)) return false;
      // Setting bit 0x20 also pairs characters that are not letters, such as '[' (0x5B) with '{'
      // (0x7B), so the letter range is checked too.
      if (x != y && !((x | 0x20) >= 'a' && (x | 0x20) <= 'z')) return false;
    }
    if (ascii_equal) return true;
  }
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

namespace {

// Characters that would garble or disguise a one-line message.
bool hidden_in_messages(UChar32 c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x2028 || c == 0x2029) return true;                         // line, paragraph separator
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);  // bidirectional controls
}

void append_escape(std::string& out, char kind, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('\\');
  out.push_back(kind);
  // Highest digit first: 0x202E with four digits shifts by 12, 8, 4 and 0.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string shown_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // One ill-formed sequence may span several bytes, and each gets its own escape.
      for (int32_t k = start; k < i; ++k) append_escape(out, 'x', s[k], 2);
    } else if (hidden_in_messages(c)) {
      append_escape(out, 'u', static_cast<uint32_t>(c), 4);
    } else {
      out.append(name.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
  }
  return out;
}

}  // namespace jet
