// The stored forms ACE adds, byte by byte: Date/Time Extended (every digit
// checked) and the calculated Decimal, against values worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "jet/ace_values.h"
#include "jet/value.h"

namespace jet_test {
namespace {

// Completes a stored value: the 39 characters given (19 digits of days, ':' and 19 digits of
// ticks) plus ':', '7' and a NUL make 42 bytes. The text is copied as it stands, so a case can put
// a wrong character anywhere in it.
std::vector<uint8_t> ascii(const std::string& text) {
  std::vector<uint8_t> b(text.begin(), text.end());
  b.push_back(':');
  b.push_back('7');
  b.push_back(0);
  return b;
}

struct DateCase {
  const char* name;
  std::string stored;    // the 39 characters before ":7\0"
  const char* expected;  // nullptr: not a valid value
};

class DateTimeExt : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeExt, IsReadExactlyOrRefused) {
  // The preset text shows that a refused value leaves the output alone instead of half written.
  std::string out = "untouched";
  const bool ok = jet::format_date_time_ext(ascii(GetParam().stored), out);
  if (GetParam().expected) {
    ASSERT_TRUE(ok);
    EXPECT_EQ(out, GetParam().expected);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "untouched");
  }
}

// Day 0 is 0001-01-01 and a tick is 100 ns, the seventh decimal of a second. 12:34:56 is 45,296
// seconds, so with the fraction .0000123 the ticks are 452960000123; the literal is split where
// the seconds end. A day has 864,000,000,000 ticks, so 863999999999 is the last one accepted, as
// 3652058 is the last day. The refused values go one step past these limits or spoil one
// character.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeExt,
    ::testing::Values(
        // The value seen in a file written by Access 2019 (2020-06-17).
        DateCase{"SeenInAccess2019", "0000000000000737592:0000000000000000000", "2020-06-17T00:00:00.0000000"},
        DateCase{"FirstDay", "0000000000000000000:0000000000000000000", "0001-01-01T00:00:00.0000000"},
        DateCase{"LastTick", "0000000000003652058:0000000863999999999", "9999-12-31T23:59:59.9999999"},
        DateCase{"JetEpochWithTime", "0000000000000693593:000000045296" "0000123", "1899-12-30T12:34:56.0000123"},
        DateCase{"LeapDay", "0000000000000730178:0000000000001000001", "2000-02-29T00:00:00.1000001"},
        DateCase{"PastYear9999", "0000000000003652059:0000000000000000000", nullptr},
        DateCase{"SecondsPastMidnight", "0000000000000737592:0000000864000000000", nullptr},
        DateCase{"LetterInDays", "000000000000073759x:0000000000000000000", nullptr},
        DateCase{"SpaceInTicks", "0000000000000737592:000000000000000000 ", nullptr},
        DateCase{"NoColon", "0000000000000737592-0000000000000000000", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateTimeExt, TrailerAndLengthAreChecked) {
  std::string out;
  std::vector<uint8_t> b = ascii("0000000000000737592:0000000000000000000");
  ASSERT_TRUE(jet::format_date_time_ext(b, out));
  // Offsets 39 to 41 hold the ':', the '7' and the NUL; flipping the lowest bit makes them ';',
  // '6' and 1. The digits stay valid, so the refusal comes from the trailer.
  for (size_t at : {size_t{39}, size_t{40}, size_t{41}}) {
    std::vector<uint8_t> bad = b;
    bad[at] ^= 0x01;
    EXPECT_FALSE(jet::format_date_time_ext(bad, out)) << "byte " << at;
  }
  // Dropping the NUL leaves 41 bytes, which are refused although days and ticks are complete.
  b.pop_back();
  EXPECT_FALSE(jet::format_date_time_ext(b, out));
}

// Lays out a calculated Decimal: four header bytes, then the integer as given. Byte 0 is the total
// length with the header counted (a 12-byte integer gives 16), byte 1 stays 0, byte 2 is the scale
// and byte 3 the sign, 1 for negative.
std::vector<uint8_t> decimal(uint8_t scale, uint8_t sign, const std::vector<uint8_t>& integer) {
  std::vector<uint8_t> b(4 + integer.size());
  b[0] = static_cast<uint8_t>(b.size());
  b[2] = scale;
  b[3] = sign;
  for (size_t i = 0; i < integer.size(); ++i) b[4 + i] = integer[i];
  return b;
}

TEST(CalculatedDecimal, WordsAreReadMostSignificantFirst) {
  struct Case {
    std::vector<uint8_t> stored;
    const char* expected;
  };
  // The words run from high to low, but the bytes inside a word are little-endian. In the first
  // case the 32-bit word is 0 and the 64-bit one starts 0x39 0x30, that is 0x3039 = 12345, which
  // scale 2 turns into 123.45. In the last, 0xE8 0x03 is 1000, and scale 3 must keep the zeros.
  const Case cases[] = {
      // 12 bytes: a 32-bit word, then a 64-bit one.
      {decimal(2, 0, {0, 0, 0, 0, 0x39, 0x30, 0, 0, 0, 0, 0, 0}), "123.45"},
      {decimal(4, 1, {0, 0, 0, 0, 0x39, 0x30, 0, 0, 0, 0, 0, 0}), "-1.2345"},
      // 16 bytes: two 64-bit words; the first holds 2^64 once.
      {decimal(0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), "18446744073709551618"},
      // 12 bytes with the high 32-bit word set: 2^64 * 3 + 5.
      {decimal(1, 0, {3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}), "5534023222112865485.3"},
      // 8 bytes: one 64-bit word.
      {decimal(3, 0, {0xE8, 0x03, 0, 0, 0, 0, 0, 0}), "1.000"},
  };
  for (const Case& c : cases) {
    std::string stored17;
    uint8_t scale = 0;
    ASSERT_TRUE(jet::calculated_decimal(c.stored, stored17, scale));
    ASSERT_EQ(stored17.size(), 17u);
    EXPECT_EQ(jet::format_numeric(stored17, scale), c.expected);
  }
}

TEST(CalculatedDecimal, TooShortOrTooLargeAScaleIsRefused) {
  std::string out;
  uint8_t scale = 0;
  // Three bytes end before the sign at offset 3, so the header itself is incomplete.
  EXPECT_FALSE(jet::calculated_decimal(std::vector<uint8_t>{4, 0, 2}, out, scale));
  EXPECT_FALSE(jet::calculated_decimal(decimal(29, 0, {1, 0, 0, 0}), out, scale));
}

// The content of an attachment: its header (length, 1, the extension's
// length in characters with its NUL, the extension in UTF-16) and the file.
// (Built as strings: GCC 12 warns falsely when a vector grows by an insert.)
std::vector<uint8_t> attachment_content(const std::string& file) {
  // The count of 20 must be given: a string made from the pointer alone would stop at the first
  // NUL, after one byte. It is also the header's own length, 0x14: three 4-byte numbers and 8
  // bytes for "txt" with its NUL.
  const std::string c = std::string("\x14\0\0\0\x01\0\0\0\x04\0\0\0t\0x\0t\0\0\0", 20) + file;
  return {c.begin(), c.end()};
}

// Writes the low byte first whatever the machine's byte order: 20 becomes 0x14, 0, 0, 0.
std::string u32_text(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// Puts 8 bytes before the body: the type (0 stored as is, 1 deflated) and the length of the
// content once unwrapped. The length is not checked against the body, so that a case can make them
// disagree.
std::vector<uint8_t> wrapped(uint32_t type, uint32_t length, const std::vector<uint8_t>& body) {
  const std::string w = u32_text(type) + u32_text(length) + std::string(body.begin(), body.end());
  return {w.begin(), w.end()};
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes) {
  // Room for the worst case; compress then sets size to the bytes it used, and the resize cuts off
  // the rest.
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> out(size);
  // EXPECT, because an ASSERT returns without a value and would not compile in this function.
  EXPECT_EQ(compress(out.data(), &size, bytes.data(), bytes.size()), Z_OK);
  out.resize(size);
  return out;
}

TEST(Attachment, StoredAndDeflatedDataUnwrapToTheFile) {
  const std::string file(5000, 'a');
  // The "end" after 5,000 equal letters shows that the tail survives. Both forms declare 20 +
  // 5,003 = 5,023 bytes, however short the deflated body is.
  const std::vector<uint8_t> content = attachment_content(file + "end");
  const auto length = static_cast<uint32_t>(content.size());
  for (const std::vector<uint8_t>& stored : {wrapped(0, length, content), wrapped(1, length, deflated(content))}) {
    std::string out;
    ASSERT_TRUE(jet::unwrap_attachment(stored, out));
    EXPECT_EQ(out, file + "end");
  }
}

TEST(Attachment, LengthsThatDoNotFitAreRefused) {
  const std::vector<uint8_t> content = attachment_content(std::string(3000, 'b'));
  const auto length = static_cast<uint32_t>(content.size());
  const std::vector<uint8_t> packed = deflated(content);
  std::vector<uint8_t> broken = packed;
  broken[broken.size() / 2] ^= 0xFF;
  std::vector<uint8_t> bad_header = content;
  bad_header[1] = 0xFF;  // 65,300 bytes of header in 3,020
  // The content is 3,020 bytes, so the two deflated cases next to it declare 3,021 and 3,019 while
  // the stream itself is intact.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"stored, longer than stored", wrapped(0, length + 1, content)},
      {"deflated, declares more", wrapped(1, length + 1, packed)},
      {"deflated, declares less", wrapped(1, length - 1, packed)},
      {"deflated, beyond any inflation", wrapped(1, 0xFFFFFFF0u, packed)},
      {"deflated, broken stream", wrapped(1, length, broken)},
      {"unknown type", wrapped(2, length, content)},
      {"header past the content", wrapped(0, length, bad_header)},
      {"no wrapper", std::vector<uint8_t>{0, 0, 0}},
  };
  for (const auto& [name, stored] : cases) {
    std::string out;
    EXPECT_FALSE(jet::unwrap_attachment(stored, out)) << "case: " << name;
  }
}

}  // namespace
}  // namespace jet_test
