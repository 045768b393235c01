#include "jet/code_pages.h"

#include <unicode/ucnv.h>

#include <cstring>
#include <map>
#include <memory>

#include "jet/word_bytes.h"

namespace jet {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open(name, &status));
  return U_SUCCESS(status) ? std::move(conv) : nullptr;
}

// True when every byte is below 0x80.
bool all_ascii(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8)
    if (word::load(p) & word::kHighs) return false;
  uint8_t high = 0;
  for (; n > 0; ++p, --n) high |= *p;
  return high < 0x80;
}

// A code page's converter, and whether it gives the bytes 00-7F as the
// characters U+0000-U+007F (as every Windows code page does, each checked
// when its converter is opened): then text of such bytes alone is copied
// as it is, without ICU. None of those bytes is a lead byte of a multi-byte
// code page, so each stands for itself.
struct CodePage {
  Converter converter;
  bool ascii_as_is = false;
};

bool converts_ascii_as_is(UConverter* utf8, UConverter* from) {
  char ascii[128];
  for (int b = 0; b < 128; ++b) ascii[b] = static_cast<char>(b);
  char text[128 * 4];
  char* target = text;
  const char* source = ascii;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_convertEx(utf8, from, &target, text + sizeof text, &source, ascii + sizeof ascii, nullptr, nullptr, nullptr,
                 nullptr, true, true, &status);
  ucnv_resetToUnicode(from);
  ucnv_resetFromUnicode(utf8);
  return U_SUCCESS(status) && target - text == 128 && std::memcmp(text, ascii, 128) == 0;
}

// A converter keeps state between calls, so each thread has its own: readers
// on several threads never wait for one another. A code page ICU does not know
// is remembered with no converter.
struct ThreadConverters {
  Converter utf8 = open_converter("UTF-8");
  std::map<uint16_t, CodePage> code_pages;

  const CodePage& code_page(uint16_t number) {
    auto [it, added] = code_pages.try_emplace(number);
    if (added) {
      it->second.converter = open_converter(("windows-" + std::to_string(number)).c_str());
      it->second.ascii_as_is = it->second.converter && utf8 && converts_ascii_as_is(utf8.get(), it->second.converter.get());
    }
    return it->second;
  }
};

}  // namespace

bool append_windows_code_page(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  thread_local ThreadConverters converters;
  const CodePage& page = converters.code_page(code_page);
  UConverter* from = page.converter.get();
  if (!from || !converters.utf8) return false;
  if (page.ascii_as_is && all_ascii(bytes)) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  const size_t start = out.size();
  // The Windows code pages' characters lie in the Basic Multilingual Plane, so
  // one byte gives at most three bytes of UTF-8; a table that maps a byte to
  // more is met by a second try with more room.
  for (size_t room = bytes.size() * 3 + 4;; room *= 4) {
    out.resize(start + room);
    char* target = out.data() + start;
    const char* source = reinterpret_cast<const char*>(bytes.data());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(converters.utf8.get(), from, &target, out.data() + out.size(), &source, source + bytes.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && room < bytes.size() * 64) continue;
    if (U_FAILURE(status)) {
      out.resize(start);
      return false;
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return true;
  }
}

}  // namespace jet
