// Names from a file as error descriptions show them, and as the names of
// parameterised tests show them.
#include <gtest/gtest.h>

#include <clocale>

#include "corpus.h"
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

TEST(TestNames, FoldLettersToAsciiTheSameInEveryLocaleAndStayUnique) {
  // The euro sign has no letter to fold to, and its three bytes give one underscore, not three.
  const std::pair<std::string, std::string> folded[] = {
      {"ığüşöç İĞÜŞÖÇ", "igusoc_IGUSOC"},
      {"Ελληνικά", "Ellenika"},
      {"a€b", "a_b"},
      {"asp_sample_cms__Config", "asp_sample_cms__Config"},
  };
  // setlocale returns storage that later calls may overwrite, so the name is copied before the
  // loop changes the locale.
  const std::string old_locale = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C.UTF-8", "tr_TR.UTF-8"}) {
    // setlocale returns null for a locale the machine lacks; that one is skipped.
    if (!std::setlocale(LC_ALL, locale)) continue;
    for (const auto& [text, name] : folded) EXPECT_EQ(jet_test::test_name_text(text), name) << locale;
    EXPECT_EQ(jet_test::corpus_table_name("jk-wide.mdb", "Geniş Tablo"), "jk_wide_Genis_Tablo") << locale;
    EXPECT_EQ(jet_test::corpus_table_name("jk-relations.mdb", "İlçeler"), "jk_relations_Ilceler") << locale;
  }
  std::setlocale(LC_ALL, old_locale.c_str());

  // A suffix must not collide with a name elsewhere in the list: the second "a" passes over a_2,
  // which the third entry holds, and becomes a_3; the last "a" becomes a_4.
  const jet_test::IndexedNames names({"a", "a", "a_2", "b", "a", ""});
  const char* expected[] = {"a", "a_3", "a_2", "b", "a_4", "_"};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(names(::testing::TestParamInfo<int>(0, i)), expected[i]) << i;
}

}  // namespace
