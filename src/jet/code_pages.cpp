#include "jet/code_pages.h"

#include <unicode/ucnv.h>

#include <map>
#include <memory>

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

// A converter keeps state between calls, so each thread has its own: readers
// on several threads never wait for one another. A code page ICU does not know
// is remembered as nullptr.
struct ThreadConverters {
  Converter utf8 = open_converter("UTF-8");
  std::map<uint16_t, Converter> code_pages;

  UConverter* code_page(uint16_t number) {
    auto [it, added] = code_pages.try_emplace(number);
    if (added) it->second = open_converter(("windows-" + std::to_string(number)).c_str());
    return it->second.get();
  }
};

}  // namespace

bool append_windows_code_page(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  thread_local ThreadConverters converters;
  UConverter* from = converters.code_page(code_page);
  if (!from || !converters.utf8) return false;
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
