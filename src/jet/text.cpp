#include "jet/text.h"

#include <unicode/ucnv.h>

#include <map>
#include <memory>
#include <mutex>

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

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Multi-byte code pages go through ICU; one converter per code page is kept.
void append_with_icu(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  static std::mutex mutex;
  static std::map<uint16_t, std::unique_ptr<UConverter, ConverterCloser>> converters;
  std::lock_guard lock(mutex);
  auto& conv = converters[code_page];
  if (!conv) {
    UErrorCode status = U_ZERO_ERROR;
    std::string name = "windows-" + std::to_string(code_page);
    conv.reset(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) conv.reset();
  }
  if (!conv) {
    for (uint8_t b : bytes) append_utf8(b, out);  // unknown code page: Latin-1
    return;
  }
  std::u16string units(bytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                            reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) n = 0;
  append_utf16le({reinterpret_cast<const uint8_t*>(units.data()), static_cast<size_t>(n) * 2}, out);
}

}  // namespace

void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  const char16_t* upper = single_byte_upper_half(code_page == 0 ? 1252 : code_page);
  if (!upper) {
    append_with_icu(bytes, code_page, out);
    return;
  }
  for (uint8_t b : bytes) append_utf8(b < 0x80 ? char32_t{b} : char32_t{upper[b - 0x80]}, out);
}

}  // namespace jet
