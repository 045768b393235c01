// Files that are missing, no database, cut short or damaged: opening them and
// reading every table must raise jet::Error with the right number, never crash,
// hang or throw anything else. Damaged copies are made in a scratch folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "corpus.h"
#include "damaged_copies.h"
#include "jet/error.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using Builder = std::function<DamagedCopy(const fs::path& dir, const fs::path& source)>;

struct ErrorCase {
  std::string name;
  std::string source;        // corpus file the copy is made from; empty for none
  Builder make;
  std::vector<int> numbers;  // accepted error numbers; empty: any jet::Error
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

DamagedCopy written(const fs::path& dir, const std::vector<uint8_t>& bytes, std::optional<uint32_t> page = {}) {
  fs::path path = dir / "copy.mdb";
  write_bytes(path, bytes);
  return {path, page};
}

// A copy of `source` with `change` applied to its bytes.
Builder changed(std::function<std::optional<uint32_t>(std::vector<uint8_t>&, const RowPlace&)> change) {
  return [change](const fs::path& dir, const fs::path& source) {
    std::vector<uint8_t> bytes = read_bytes(source);
    std::optional<uint32_t> page = change(bytes, first_row_place(source));
    return written(dir, bytes, page);
  };
}

std::optional<uint32_t> catalog_not_a_definition(std::vector<uint8_t>& b, const RowPlace& at) {
  b.at(2 * size_t{at.page_size}) = 0x01;
  return 2;
}

std::optional<uint32_t> table_not_a_definition(std::vector<uint8_t>& b, const RowPlace& at) {
  b.at(size_t{at.tdef_page} * at.page_size) = 0x01;
  return at.tdef_page;
}

std::optional<uint32_t> too_many_slots(std::vector<uint8_t>& b, const RowPlace& at) {
  put_u16(b, size_t{at.page} * at.page_size + at.slot_count_offset, 0xFFFF);
  return at.page;
}

std::optional<uint32_t> row_outside_page(std::vector<uint8_t>& b, const RowPlace& at) {
  put_u16(b, size_t{at.page} * at.page_size + at.slot_offset, 0x1FFF);
  return at.page;
}

// Turns the row into an overflow pointer to itself.
std::optional<uint32_t> overflow_loop(std::vector<uint8_t>& b, const RowPlace& at) {
  size_t page_start = size_t{at.page} * at.page_size;
  uint16_t slot = get_u16(b, page_start + at.slot_offset);
  put_u16(b, page_start + at.slot_offset, static_cast<uint16_t>(slot | 0x4000));
  size_t row = page_start + (slot & 0x1FFF);
  b.at(row) = static_cast<uint8_t>(at.row);
  for (int i = 0; i < 3; ++i) b.at(row + 1 + i) = static_cast<uint8_t>(at.page >> (8 * i));
  return at.page;
}

std::vector<uint8_t> text_bytes() {
  std::string line = "This is a plain text file with a database's name, not a database.\n";
  std::string text;
  for (int i = 0; i < 200; ++i) text += line;
  return {text.begin(), text.end()};
}

std::vector<ErrorCase> file_cases() {
  return {
      {"Missing", "", [](const fs::path& d, const fs::path&) { return DamagedCopy{d / "missing.mdb", {}}; }, {3024}},
      {"Empty", "", [](const fs::path& d, const fs::path&) { return written(d, {}); }, {3343}},
      {"TextFile", "", [](const fs::path& d, const fs::path&) { return written(d, text_bytes()); }, {3343}},
      {"Directory", "",
       [](const fs::path& d, const fs::path&) {
         fs::create_directory(d / "folder.mdb");
         return DamagedCopy{d / "folder.mdb", {}};
       },
       {}},
      {"Password", "V2000_with-password.mdb", [](const fs::path&, const fs::path& s) { return DamagedCopy{s, {}}; },
       {3031}},
  };
}

// Cases made from a Jet 3 and from a Jet 4 file.
std::vector<ErrorCase> damage_cases() {
  std::vector<ErrorCase> cases;
  for (const auto& kind : {std::pair{"Jet3", "testV1997.mdb"}, std::pair{"Jet4", "testV2000.mdb"}}) {
    // Plain variables, not a structured binding: clang 14 cannot capture those in a lambda.
    const std::string suffix = kind.first;
    const char* const source = kind.second;
    auto add = [&](std::string name, Builder make, std::vector<int> numbers) {
      cases.push_back({name + suffix, source, std::move(make), std::move(numbers)});
    };
    add("HeaderOnly", [](const fs::path& d, const fs::path& s) {
      auto b = read_bytes(s);
      b.resize(1000);
      return written(d, b);
    }, {3343});
    add("Truncated", [](const fs::path& d, const fs::path& s) {
      auto b = read_bytes(s);
      b.resize(6 * size_t{first_row_place(s).page_size} + 100);
      return written(d, b);
    }, {3049, 3343});
    add("FirstPageNotADefinition", changed([](std::vector<uint8_t>& b, const RowPlace&) {
      b.at(0) = 0x01;
      return std::optional<uint32_t>();
    }), {3343});
    add("CatalogPageNotADefinition", changed(catalog_not_a_definition), {3049});
    add("TablePageNotADefinition", changed(table_not_a_definition), {3049});
    add("DataPageSlotCountTooLarge", changed(too_many_slots), {3049});
    add("RowOutsideItsPage", changed(row_outside_page), {3049});
    add("OverflowPointerToItself", changed(overflow_loop), {3049});
  }
  return cases;
}

std::vector<ErrorCase> all_cases() {
  std::vector<ErrorCase> cases = file_cases();
  for (ErrorCase& c : damage_cases()) cases.push_back(std::move(c));
  return cases;
}

// True when `text` says "page N" for this N (not a longer number starting so).
bool names_page(const std::string& text, uint32_t page) {
  std::string needle = "page " + std::to_string(page);
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    size_t end = at + needle.size();
    if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]))) return true;
  }
  return false;
}

class BadFile : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BadFile, RaisesItsErrorNumber) {
  const ErrorCase& c = GetParam();
  if (!c.source.empty() && !fs::exists(corpus_dir() / c.source))
    GTEST_SKIP() << "corpus file " << (corpus_dir() / c.source) << " is absent";
  ScratchDir dir;
  DamagedCopy copy = c.make(dir.path(), corpus_dir() / c.source);
  try {
    read_everything(copy.path);
    FAIL() << "read " << copy.path << " without an error";
  } catch (const jet::Error& e) {
    if (!c.numbers.empty()) {
      EXPECT_THAT(c.numbers, ::testing::Contains(e.number())) << e.description();
    }
    if (copy.page) {
      EXPECT_TRUE(names_page(e.description(), *copy.page))
          << "the description does not name page " << *copy.page << ": " << e.description();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFile, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Every page of a file in turn overwritten with garbage: each copy either reads
// or raises jet::Error. The files hold overflow rows, long-value chains and
// every column type.
class EveryPageDamaged : public ::testing::TestWithParam<std::string> {};

void overwrite_page(std::vector<uint8_t>& bytes, size_t start, size_t size, int pattern, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  // The type byte and the owner stay, so the reader takes the page for what it was.
  for (size_t i = 8; i < size && start + i < bytes.size(); ++i) {
    state = state * 1103515245u + 12345u;
    bytes[start + i] = pattern == 0 ? 0xFF : static_cast<uint8_t>(state >> 16);
  }
}

TEST_P(EveryPageDamaged, RaisesOnlyJetErrors) {
  fs::path source = corpus_dir() / GetParam();
  if (!fs::exists(source)) GTEST_SKIP() << "corpus file " << source << " is absent";
  const std::vector<uint8_t> original = read_bytes(source);
  const size_t page_size = first_row_place(source).page_size;
  for (size_t page = 0; page * page_size < original.size(); ++page)
    for (int pattern = 0; pattern < 2; ++pattern) {
      std::vector<uint8_t> copy = original;
      overwrite_page(copy, page * page_size, page_size, pattern, static_cast<uint32_t>(page));
      try {
        read_everything(std::move(copy));
      } catch (const jet::Error&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "page " << page << " pattern " << pattern << ": not a jet::Error: " << e.what();
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EveryPageDamaged, ::testing::Values("overflowTestV1997.mdb", "jk-types.mdb"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.find("1997") != std::string::npos ? std::string("Jet3")
                                                                               : std::string("Jet4");
                         });

}  // namespace
}  // namespace jet_test
