// Jet 3 text in the database's Windows code page: characters Microsoft's code
// page tables give, bytes those tables leave undefined, and every byte of every
// single-byte code page against ICU's converter for it, used the ordinary way
// (a whole buffer converted at once).
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jet/text.h"

namespace {

std::string decode(const std::vector<uint8_t>& bytes, uint16_t code_page) {
  std::string out;
  jet::append_code_page_text(bytes, code_page, out);
  return out;
}

std::string utf8(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) jet::append_utf8(u, out);
  return out;
}

struct Known {
  uint16_t code_page;
  std::vector<uint8_t> bytes;
  std::u16string text;
};

// From the Windows code page tables (unicode.org's WINDOWS mappings); U+FFFD
// where a byte has no character there nor in ICU's table.
const Known kKnown[] = {
    {874, {0x80, 0xA1, 0xDF}, u"\u20AC\u0E01\u0E3F"},
    {874, {0xDB, 0xDC, 0xFC, 0xFF}, u"\uF8C1\uF8C2\uF8C5\uF8C8"},  // undefined in the standard, private use in Windows
    {1250, {0x8A, 0xA3, 0xB9, 0xF8}, u"\u0160\u0141\u0105\u0159"},
    {1251, {0xC0, 0xA8, 0xB9, 0xFF, 0x98}, u"\u0410\u0401\u2116\u044F\u0098"},
    {1252, {0x80, 0x81, 0x8D, 0x9F, 0xE9}, u"\u20AC\u0081\u008D\u0178\u00E9"},
    {0, {0x80, 0x9F, 0xE9}, u"\u20AC\u0178\u00E9"},  // no code page given: 1252
    {1253, {0xC1, 0xA2, 0xF9, 0xD2, 0xFF}, u"\u0391\u0386\u03C9\uFFFD\uFFFD"},
    {1254, {0xD0, 0xDD, 0xFD, 0xFE, 0xF0}, u"\u011E\u0130\u0131\u015F\u011F"},
    {1254, {'K', 'u', 'l', 'l', 'a', 'n', 0xFD, 'c', 0xFD}, u"Kullanıcı"},
    {1255, {0xE0, 0xA4, 0xFA, 0xD9, 0xFF}, u"\u05D0\u20AA\u05EA\uFFFD\uFFFD"},
    {1256, {0xC7, 0x81, 0xFF}, u"\u0627\u067E\u06D2"},
    {1257, {0xC0, 0xD0, 0xFE, 0xA1, 0xA5}, u"\u0104\u0160\u017E\uFFFD\uFFFD"},
    {1258, {0xFE, 0xCC, 0xD5}, u"\u20AB\u0300\u01A0"},
    {932, {0x82, 0xA0, 'A', 0x83, 0x41}, u"\u3042A\u30A2"},  // a multi-byte code page: Shift-JIS
};

TEST(CodePageText, CharactersOfTheWindowsTables) {
  for (const Known& k : kKnown) EXPECT_EQ(decode(k.bytes, k.code_page), utf8(k.text)) << "code page " << k.code_page;
}

TEST(CodePageText, EveryByteAsIcuConvertsIt) {
  std::vector<uint8_t> all(256);
  for (int b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
  for (uint16_t code_page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "windows-" + std::to_string(code_page);
    UConverter* conv = ucnv_open(name.c_str(), &status);
    ASSERT_TRUE(U_SUCCESS(status)) << name;
    std::u16string expected(512, u'\0');
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(expected.data()), static_cast<int32_t>(expected.size()),
                                    reinterpret_cast<const char*>(all.data()), static_cast<int32_t>(all.size()), &status);
    ucnv_close(conv);
    ASSERT_TRUE(U_SUCCESS(status)) << name;
    ASSERT_EQ(n, 256) << name << ": one character a byte";
    expected.resize(static_cast<size_t>(n));
    EXPECT_EQ(decode(all, code_page), utf8(expected)) << name;
    for (int b = 0; b < 256; ++b)  // one byte alone, as a one-letter value
      EXPECT_EQ(decode({all[b]}, code_page), utf8(expected.substr(b, 1))) << name << " byte " << b;
  }
}

// Text of bytes below 0x80 alone is copied without ICU where the code page
// gives those bytes as themselves: it must still be what ICU makes of it, in
// single- and multi-byte code pages alike, whole and one byte at a time.
TEST(CodePageText, AsciiTextAsIcuConvertsIt) {
  std::vector<uint8_t> ascii(128);
  for (int b = 0; b < 128; ++b) ascii[b] = static_cast<uint8_t>(b);
  for (uint16_t code_page : {874, 932, 936, 949, 950, 1250, 1252, 1254, 1258, 1361}) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "windows-" + std::to_string(code_page);
    UConverter* conv = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) continue;  // a code page this ICU does not know
    auto icu = [&](const std::vector<uint8_t>& bytes) {
      std::u16string units(bytes.size() * 2 + 2, u'\0');
      UErrorCode s = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                      reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &s);
      EXPECT_TRUE(U_SUCCESS(s)) << name;
      units.resize(static_cast<size_t>(n));
      return utf8(units);
    };
    EXPECT_EQ(decode(ascii, code_page), icu(ascii)) << name;
    for (int b = 0; b < 128; ++b) EXPECT_EQ(decode({ascii[b]}, code_page), icu({ascii[b]})) << name << " byte " << b;
    const std::vector<uint8_t> text = {'C', 'u', 's', 't', 'o', 'm', 'e', 'r', ' ', '\\', '~', '1', '2'};
    EXPECT_EQ(decode(text, code_page), icu(text)) << name;
    ucnv_close(conv);
  }
}

}  // namespace
