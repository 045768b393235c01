/*
 * Appends JSON strings and numbers to a caller's buffer, adding no separators.
 */
#include "json_writer.h"

#include <charconv>

namespace jettool {
namespace {

// Tells number text from words by its first character after an optional minus: "1e-05" passes,
// "-Infinity" fails at the I. It does not check the full number grammar.
bool is_json_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the run not yet copied. For a"b the quote at 1 copies "a", writes the escape and
  // moves the start to 2; the tail "b" follows after the loop.
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default:
        out.append("\\u00");
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0F]);
    }
  }
  out.append(text.substr(plain_from));
  out.push_back('"');
}

void append_json_integer(std::string& out, int64_t v) {
  // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
  // room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_json_number(std::string& out, std::string_view decimal) {
  if (is_json_number(decimal))
    out.append(decimal);
  else
    append_json_string(out, decimal);
}

}  // namespace jettool
