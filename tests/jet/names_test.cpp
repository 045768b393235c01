// Names from a file as error descriptions show them.
#include <gtest/gtest.h>

#include "jet/names.h"

namespace {

struct Shown {
  std::string name, shown;
};

TEST(ShownName, EscapesWhatWouldGarbleAMessageAndKeepsTheRest) {
  const Shown cases[] = {
      {"Kisi", "Kisi"},
      {"Çiçekler İl", "Çiçekler İl"},
      {"a\\b", "a\\b"},
      {"\xE2\x80\x8C" "x", "\xE2\x80\x8C" "x"},  // ZERO WIDTH NON-JOINER: part of Persian words
      {std::string("a\0b", 3), "a\\u0000b"},
      {"\a\t\n\r", "\\u0007\\u0009\\u000A\\u000D"},
      {"\x1B[31mred", "\\u001B[31mred"},
      {"x\x7F", "x\\u007F"},
      {"\xC2\x85", "\\u0085"},                    // NEXT LINE (C1)
      {"a\xE2\x80\xA8" "b", "a\\u2028b"},          // LINE SEPARATOR
      {"\xE2\x80\xAE" "txt.exe", "\\u202Etxt.exe"},  // RIGHT-TO-LEFT OVERRIDE
      {"\xE2\x81\xA6", "\\u2066"},                // LEFT-TO-RIGHT ISOLATE
      {"\xFF" "a", "\\xFFa"},
      {"ab\xC3", "ab\\xC3"},                      // cut short
      {"\xC0\xAF", "\\xC0\\xAF"},                 // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},        // a surrogate
  };
  for (const Shown& c : cases) EXPECT_EQ(jet::shown_name(c.name), c.shown) << c.shown;
}

}  // namespace
