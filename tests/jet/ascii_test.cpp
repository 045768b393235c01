// The ASCII helpers against the C library in the "C" locale, whose letter case,
// digits and white space the C standard fixes, for every byte value.
#include "jet/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

#include "c_locale.h"

namespace {

TEST(Ascii, EveryByteAsTheCLocaleHasIt) {
  test_support::ScopedCLocale c("C");
  ASSERT_TRUE(c.active());
  for (int b = 0; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    EXPECT_EQ(static_cast<unsigned char>(jet::ascii::to_lower(ch)), std::tolower(b)) << "byte " << b;
    EXPECT_EQ(static_cast<unsigned char>(jet::ascii::to_upper(ch)), std::toupper(b)) << "byte " << b;
    EXPECT_EQ(jet::ascii::is_space(ch), std::isspace(b) != 0) << "byte " << b;
    EXPECT_EQ(jet::ascii::is_digit(ch), std::isdigit(b) != 0) << "byte " << b;
    EXPECT_EQ(jet::ascii::is_upper(ch), std::isupper(b) != 0) << "byte " << b;
    EXPECT_EQ(jet::ascii::is_lower(ch), std::islower(b) != 0) << "byte " << b;
  }
}

struct Comparison {
  const char* a;
  const char* b;
  bool equal;
};

TEST(Ascii, ComparisonIgnoresOnlyAsciiLetterCase) {
  const Comparison cases[] = {
      {"Persist Security Info", "PERSIST SECURITY INFO", true},
      {"info", "İnfo", false},  // a dotted capital I is not an ASCII letter
      {"ınfo", "info", false},  // nor is a dotless small i
      {"[a]", "{A}", false},    // '[' and '{' differ only in the bit that is case for letters
      {"@", "`", false},
      {"abc", "abcd", false},
  };
  for (const Comparison& c : cases) EXPECT_EQ(jet::ascii::equals_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_EQ(jet::ascii::trim(" \t\v\f\r\n x y \n"), "x y");
}

}  // namespace
