// The text primitives of jettool's output: SHA-256 digests of long binary
// values, JSON string escaping, the tab-separated field escaping, the value
// texts at the edges of their ranges, and Jet 4 text decoding.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <random>

#include "jet/text.h"
#include "json_writer.h"
#include "sha256.h"
#include "tsv.h"
#include "value_text.h"

namespace jet_test {
namespace {

TEST(Sha256, MatchesKnownDigestsAcrossBlockBoundaries) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(jettool::sha256_hex(input), digest) << input.size() << " bytes";
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"line\nnext\ttab\r", "\"line\\nnext\\ttab\\r\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
      {"Şükrü €", "\"Şükrü €\""},
  };
  for (const auto& [input, expected] : cases) {
    std::string out;
    jettool::append_json_string(out, input);
    EXPECT_EQ(out, expected);
  }
}

TEST(TsvField, EscapesTabsLineBreaksAndBackslashesAndMarksNull) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"}, {"a\tb", "a\\tb"}, {"a\nb\r", "a\\nb\\r"}, {"\\N", "\\\\N"}, {"Ελληνικά", "Ελληνικά"},
  };
  for (const auto& [input, expected] : cases) {
    std::string out;
    jettool::append_tsv_field(out, input);
    EXPECT_EQ(out, expected);
  }
  std::string null_text;
  jettool::append_tsv_value(null_text, jet::Value{});
  EXPECT_EQ(null_text, "\\N");
}

jet::Value number(jet::ValueKind kind, int64_t integer, double real = 0) {
  jet::Value v;
  v.kind = kind;
  v.integer = integer;
  v.real = real;
  return v;
}

jet::Value stored(jet::ValueKind kind, std::string_view bytes, uint8_t scale = 0) {
  jet::Value v;
  v.kind = kind;
  v.bytes = bytes;
  v.scale = scale;
  return v;
}

// Edges the corpus does not reach. The dates were worked out with Python's
// datetime from 1899-12-30 (2958465 is 9999-12-31, -657434 is 0100-01-01); a
// negative serial counts whole days back and keeps a positive time of day.
TEST(ValueText, CurrencyDatesNumericsAndGuidsAtTheirEdges) {
  using K = jet::ValueKind;
  const std::string numeric_max("\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 17);
  const std::string numeric_small("\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00", 17);
  const std::string guid("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  const std::pair<jet::Value, std::string> cases[] = {
      {number(K::kCurrency, 0), "0.0000"},
      {number(K::kCurrency, -1), "-0.0001"},
      {number(K::kCurrency, 123456), "12.3456"},
      {number(K::kCurrency, INT64_MIN), "-922337203685477.5808"},
      {number(K::kCurrency, INT64_MAX), "922337203685477.5807"},
      {number(K::kDateTime, 0, 0), "1899-12-30 00:00:00"},
      {number(K::kDateTime, 0, -1.25), "1899-12-29 06:00:00"},
      {number(K::kDateTime, 0, -0.5), "1899-12-30 12:00:00"},
      {number(K::kDateTime, 0, 2958465.999988426), "9999-12-31 23:59:59"},
      {number(K::kDateTime, 0, 1.9999999), "1900-01-01 00:00:00"},  // rounds into the next day
      {number(K::kDateTime, 0, -657434), "0100-01-01 00:00:00"},
      {number(K::kDateTime, 0, 60), "1900-02-28 00:00:00"},  // no 29 February 1900
      {number(K::kDateTime, 0, 36585), "2000-02-29 00:00:00"},
      {stored(K::kNumeric, numeric_max, 0), "340282366920938463463374607431768211455"},
      {stored(K::kNumeric, numeric_max, 38), "3.40282366920938463463374607431768211455"},
      {stored(K::kNumeric, numeric_small, 3), "-0.005"},
      {stored(K::kNumeric, numeric_small, 0), "-5"},
      {stored(K::kGuid, guid), "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
  };
  for (const auto& [value, expected] : cases) {
    std::string out = "x";
    jettool::append_value_text(out, value);
    EXPECT_EQ(out, "x" + expected) << "kind " << static_cast<int>(value.kind) << ", " << value.integer << ", "
                                   << value.real;
  }
}

// Doubles are written as std::to_chars writes them in general form, whatever
// path the writer takes: whole numbers with and without trailing zeros, on
// either side of a million (where the exponent starts: 999999.5 but
// 1.0000005e+06), fractions of few and many binary places, fifteen and more
// significant digits, both signs.
TEST(ValueText, DoublesMatchTheShortestGeneralConversion) {
  const double wholes[] = {0,         1,         7,         10,           99,           1200,
                           2409,      100000,    999999,    1000000,      123456789,    999999999999999,
                           1e15,      4503599627370495,     9007199254740993.0};
  const double fractions[] = {0, 0.5, 0.25, 0.3125, 1.0 / 65536, 65535.0 / 65536, 1.0 / 131072, 0.1, 1e-300};
  for (double whole : wholes) {
    for (double fraction : fractions) {
      for (double sign : {1.0, -1.0}) {
        const double v = sign * (whole + fraction);
        char expected[40];
        char* end = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::general).ptr;
        std::string out = "x";
        jettool::append_value_text(out, number(jet::ValueKind::kDouble, 0, v));
        EXPECT_EQ(out, "x" + std::string(expected, end)) << whole << " + " << fraction;
      }
    }
  }
}

// Jet 4 text: compressed runs switch at each 00 byte, surrogate pairs combine
// within a segment, and a lone surrogate or an odd last byte is U+FFFD.
TEST(Jet4Text, DecodesCompressedAndUtf16Segments) {
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {{0x41, 0x00, 0x31, 0x01}, "Aı"},
      {{0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
      {{0x3D, 0xD8, 0x41, 0x00}, "\uFFFDA"},
      {{0x41, 0x00, 0x42}, "A\uFFFD"},
      {{0xFF, 0xFE, 'T', 0xFC, 'r', 'k', 0xE7, 'e'}, "Türkçe"},
      {{0xFF, 0xFE, 'A', 0x00, 0x3D, 0xD8, 0x01, 0xDE, 0x00, 'z'}, "A\U0001F601z"},
      {{0xFF, 0xFE, 0x00, 0x41, 0x00, 0x00, 0x41, 0x00, 0x00, 0x41}, "\uFFFD\uFFFD\uFFFD"},
      {{0xFF, 0xFE}, ""},
      {{0xFF, 0xFE, 'A', 0x00, 0x3D, 0xD8, 0x00, 0x01, 0xDE}, "A\uFFFD\x01Þ"},  // a pair cut by a switch
      {{0xFF, 0xFE, 0x00, 0x1F, 0x04, 0x00}, "П"},
      {{0xFF, 0xFE, 0x00, 0x1F, 0x04, 0x41}, "П\uFFFD"},
      {{0xFF, 0xFE, 0x00, 0x1F}, "\uFFFD"},
      {{0xFF, 0xFE, 0x00, 0x00, 0x41}, "A"},
  };
  for (const auto& [bytes, expected] : cases) {
    std::string out = "x";
    jet::append_jet4_text(bytes, out);
    EXPECT_EQ(out, "x" + expected) << bytes.size() << " bytes";
  }
}

// The decoders and the field escaping test eight bytes at a time: the same
// character is placed at every offset within and across those words, between
// ASCII on both sides, and the result must equal the ASCII around the
// character's own UTF-8.
TEST(Jet4Text, CharactersAtEveryOffsetOfALongText) {
  struct Case {
    const char* what;
    bool compressed;
    std::vector<uint8_t> stored;  // the character as stored in that form
    std::string utf8;
  };
  const Case cases[] = {
      {"Latin-1 byte", true, {0xE7}, "ç"},
      {"UTF-16 segment", true, {0x00, 0x1F, 0x04, 0x31, 0x01, 0x00}, "Пı"},
      {"pair in a UTF-16 segment", true, {0x00, 0x3D, 0xD8, 0x01, 0xDE, 0x00}, "\U0001F601"},
      {"odd UTF-16 segment", true, {0x00, 0x41, 0x00}, "\uFFFD"},
      {"control byte", true, {0x01}, "\x01"},
      {"Latin-1 unit", false, {0xE7, 0x00}, "ç"},
      {"Cyrillic unit", false, {0x1F, 0x04}, "П"},
      {"surrogate pair", false, {0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
      {"lone low surrogate", false, {0x00, 0xDC}, "\uFFFD"},
      {"NUL unit", false, {0x00, 0x00}, std::string(1, '\0')},
  };
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (const Case& c : cases) {
    for (size_t before = 0; before <= 17; ++before) {
      for (size_t after : {size_t{0}, size_t{3}, size_t{13}}) {
        std::vector<uint8_t> bytes;
        if (c.compressed) bytes = {0xFF, 0xFE};
        auto put_ascii = [&](std::string_view text) {
          for (char ch : text) {
            bytes.push_back(static_cast<uint8_t>(ch));
            if (!c.compressed) bytes.push_back(0x00);
          }
        };
        put_ascii(ascii.substr(0, before));
        bytes.insert(bytes.end(), c.stored.begin(), c.stored.end());
        put_ascii(ascii.substr(before, after));
        std::string out = "x";
        jet::append_jet4_text(bytes, out);
        EXPECT_EQ(out, "x" + ascii.substr(0, before) + c.utf8 + ascii.substr(before, after))
            << c.what << " after " << before << " characters, " << after << " after it";
      }
    }
  }
}

// A plain reading of Jet 4 text to hold the fast decoders against: compressed
// text splits at every 00 byte into stretches that alternate between Latin-1
// bytes and UTF-16 units (the first one Latin-1); UTF-16 combines surrogate
// pairs, and a lone surrogate or an odd last byte is U+FFFD.
std::u32string utf16_units(const std::vector<uint8_t>& b, size_t from, size_t to) {
  std::u32string out;
  size_t i = from;
  for (; i + 1 < to; i += 2) {
    char32_t u = b[i] | b[i + 1] << 8;
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < to) {
      char32_t low = b[i + 2] | b[i + 3] << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    out.push_back(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  if (i < to) out.push_back(0xFFFD);
  return out;
}

std::string reference_jet4_text(const std::vector<uint8_t>& b) {
  std::u32string text;
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    bool wide = false;
    size_t start = 2;
    for (size_t i = 2; i <= b.size(); ++i) {
      if (i < b.size() && b[i] != 0x00) continue;
      if (wide) text += utf16_units(b, start, i);
      else
        for (size_t k = start; k < i; ++k) text.push_back(b[k]);
      wide = !wide;
      start = i + 1;
    }
  } else {
    text = utf16_units(b, 0, b.size());
  }
  std::string out;
  for (char32_t c : text) jet::append_utf8(c, out);
  return out;
}

// Stored texts made of the pieces the decoders treat apart (switch bytes,
// Latin-1 above 7F, the escaped characters, other control bytes, surrogates,
// units with a 00 byte), at random lengths and offsets, and of random bytes,
// in both forms: the
// decoded text, escaped or not, must be the plain reading's, and the escaped
// one what the field escaping makes of it.
TEST(Jet4Text, FastDecodersMatchAPlainReadingOfRandomTexts) {
  const std::vector<std::vector<uint8_t>> pieces = {
      {'a'}, {'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, {0x00}, {0x00, 0x00}, {0xE7}, {0xFF}, {0x80},
      {'\\'}, {'\t'}, {'\n'}, {'\r'}, {0x01}, {0x1F}, {0x31, 0x01}, {0x1F, 0x04}, {0x14, 0x20}, {0x3D, 0xD8},
      {0x00, 0xDE}, {0x01, 0xDE}, {0x5C, 0x00}, {0x09, 0x00}, {0x41, 0x00, 0x42, 0x00, 0x43, 0x00, 0x44, 0x00},
  };
  std::mt19937 random(20261218);
  for (int round = 0; round < 30000; ++round) {
    std::vector<uint8_t> bytes;
    if (round % 2 == 0) bytes = {0xFF, 0xFE};
    if (round % 3 == 2) {  // any bytes at all
      const int count = static_cast<int>(random() % 70);
      for (int k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(random()));
    } else {
      const int count = static_cast<int>(random() % 24);
      for (int k = 0; k < count; ++k) {
        const auto& piece = pieces[random() % pieces.size()];
        bytes.insert(bytes.end(), piece.begin(), piece.end());
      }
    }
    const std::string expected = reference_jet4_text(bytes);
    std::string escaped_expected;
    jettool::append_tsv_field(escaped_expected, expected);
    std::string appended = "x";
    jet::append_jet4_text(bytes, appended);
    ASSERT_EQ(appended, "x" + expected) << "round " << round;
    for (auto escape : {jet::TextEscape::kNone, jet::TextEscape::kBackslash}) {
      // Guard bytes after the room catch a write past it.
      std::vector<char> room(jet::jet4_text_room(bytes.size()) + 16, '#');
      char* end = jet::write_jet4_text(bytes, room.data(), escape);
      ASSERT_LE(end - room.data(), static_cast<std::ptrdiff_t>(jet::jet4_text_room(bytes.size())));
      for (size_t k = jet::jet4_text_room(bytes.size()); k < room.size(); ++k) ASSERT_EQ(room[k], '#');
      ASSERT_EQ(std::string(room.data(), end), escape == jet::TextEscape::kNone ? expected : escaped_expected)
          << "round " << round << ", escaped " << (escape == jet::TextEscape::kBackslash);
    }
  }
}

TEST(TsvField, EscapesAtEveryOffsetOfALongField) {
  const std::pair<std::string, std::string> cases[] = {
      {"\t", "\\t"},  {"\n", "\\n"},          {"\r", "\\r"},          {"\\", "\\\\"},
      {"\x01", "\x01"}, {"\x1f", "\x1f"},        {"\x7f", "\x7f"},        {"ş", "ş"},
      {"]", "]"},       {"\t\\", "\\t\\\\"}, {std::string(1, '\0'), std::string(1, '\0')},
  };
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (const auto& [piece, escaped] : cases) {
    for (size_t before = 0; before <= 17; ++before) {
      for (size_t after : {size_t{0}, size_t{5}, size_t{12}}) {
        std::string out = "x";
        jettool::append_tsv_field(out, ascii.substr(0, before) + piece + ascii.substr(before, after));
        EXPECT_EQ(out, "x" + ascii.substr(0, before) + escaped + ascii.substr(before, after))
            << "byte " << static_cast<int>(static_cast<unsigned char>(piece[0])) << " after " << before;
      }
    }
  }
}

}  // namespace
}  // namespace jet_test
