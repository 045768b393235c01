// The text primitives of jettool's output: SHA-256 digests of long binary
// values, JSON string escaping and the tab-separated field escaping.
#include <gtest/gtest.h>

#include "json_writer.h"
#include "sha256.h"
#include "tsv.h"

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

}  // namespace
}  // namespace jet_test
