// The stored forms ACE adds, byte by byte: Date/Time Extended (every digit
// checked) and the calculated Decimal, against values worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/ace_values.h"
#include "jet/value.h"

namespace jet_test {
namespace {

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
  for (size_t at : {size_t{39}, size_t{40}, size_t{41}}) {
    std::vector<uint8_t> bad = b;
    bad[at] ^= 0x01;
    EXPECT_FALSE(jet::format_date_time_ext(bad, out)) << "byte " << at;
  }
  b.pop_back();
  EXPECT_FALSE(jet::format_date_time_ext(b, out));
}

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
  EXPECT_FALSE(jet::calculated_decimal(std::vector<uint8_t>{4, 0, 2}, out, scale));
  EXPECT_FALSE(jet::calculated_decimal(decimal(29, 0, {1, 0, 0, 0}), out, scale));
}

}  // namespace
}  // namespace jet_test
