#include "jet/text.h"

#include "jet/code_pages.h"

namespace jet {

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_utf16le(std::span<const uint8_t> bytes, std::string& out) {
  size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    char32_t u = static_cast<char32_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      char32_t low = static_cast<char32_t>(bytes[2 * i + 2] | bytes[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    append_utf8(u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u, out);
  }
  if (bytes.size() % 2) append_utf8(0xFFFD, out);
}

void append_jet4_text(std::span<const uint8_t> bytes, std::string& out) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    append_utf16le(bytes, out);
    return;
  }
  // Compressed: every 00 byte switches between one byte a character and
  // UTF-16 units; each segment between two switches is decoded whole so that
  // surrogate pairs inside it combine.
  bool compressed = true;
  size_t start = 2;
  for (size_t i = 2; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != 0x00) continue;
    auto segment = bytes.subspan(start, i - start);
    if (compressed) {
      for (uint8_t b : segment) append_utf8(b, out);
    } else {
      append_utf16le(segment, out);
    }
    compressed = !compressed;
    start = i + 1;
  }
}

void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  if (append_windows_code_page(bytes, code_page == 0 ? 1252 : code_page, out)) return;
  for (uint8_t b : bytes) append_utf8(b, out);  // a code page ICU does not know: Latin-1
}

}  // namespace jet
