// A file the fixture builder writes must read back as exactly the values it
// was given, to three independent readers: our engine, mdbtools (mdb-tables,
// mdb-export, mdb-schema) and mdb-reader. Both usage-map forms are built.
#include <gtest/gtest.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "fixture_builder.h"
#include "fixture_expect.h"
#include "fixture_sets.h"
#include "jet/database.h"
#include "jet/value.h"
#include "corpus.h"
#include "oracles.h"
#include "scratch_dir.h"

namespace jet_test {
namespace {

using fixture::Type;
using nlohmann::json;

// Collects mismatches, reporting only the first few of a table.
struct Problems {
  std::vector<std::string> lines;
  void add(const std::string& table, uint64_t row, const std::string& column, const std::string& what) {
    // Lines past the twelfth are dropped. The tests only ask whether the list is empty, so this
    // shortens the report without hiding a failure.
    if (lines.size() < 12) lines.push_back(table + " row " + std::to_string(row) + " " + column + ": " + what);
  }
};

// Currency counts as an integer here because both sides hold it unscaled, in units of 1/10000.
bool is_integer_kind(Type t) {
  return t == Type::kByte || t == Type::kInteger || t == Type::kLong || t == Type::kCurrency;
}

// Our reader: values compared as numbers and bytes, not through text.
std::string compare_ours(const fixture::Column& c, const fixture::Value& want, jet::RowCursor& rows, size_t at) {
  // An empty result means the values match; any other text is the complaint that ends up in
  // Problems. The two comparers for the other readers follow the same convention.
  jet::Value got = rows.value(at);
  // Booleans are settled before the NULL checks, so a boolean column is judged by its value alone.
  if (c.type == Type::kBoolean) return got.boolean == (want.integer != 0) ? "" : "boolean differs";
  if (want.kind == fixture::Value::kNull) return got.is_null() ? "" : "should be NULL";
  if (got.is_null()) return "is NULL";
  if (is_integer_kind(c.type)) return got.integer == want.integer ? "" : std::to_string(got.integer);
  switch (c.type) {
    // The column stores a float, so the wanted double is narrowed first and widened again. Without
    // that, 0.1 would be compared with 0.10000000149011612 and fail.
    case Type::kSingle: return got.real == static_cast<double>(static_cast<float>(want.real)) ? "" : "single differs";
    case Type::kDouble:
    case Type::kDateTime: return got.real == want.real ? "" : "double differs";
    case Type::kNumeric:
      // The engine hands over numeric bytes and a scale, so the two sides meet as text: an
      // unscaled 12345 at scale 2 must read 123.45.
      return jet::format_numeric(got.bytes, got.scale) == decimal_of(want.integer, c.scale) ? "" : "numeric differs";
    // The remaining types, GUIDs in their stored byte order included, must match byte for byte.
    default: return std::string(got.bytes) == want.bytes ? "" : "bytes differ";
  }
}

// mdb-reader's JSON (see dump_values.mjs).
std::string compare_mdb_reader(const fixture::Column& c, const fixture::Value& want, const json& got) {
  if (c.type == Type::kBoolean) return got == (want.integer != 0) ? "" : "boolean differs: " + got.dump();
  if (want.kind == fixture::Value::kNull) return got.is_null() ? "" : "should be null: " + got.dump();
  int64_t scaled = 0;
  switch (c.type) {
    case Type::kByte:
    case Type::kInteger:
    case Type::kLong: return got == want.integer ? "" : got.dump();
    case Type::kCurrency:
    case Type::kNumeric: {
      // Currency has a fixed four decimals; a numeric column brings its own scale.
      int scale = c.type == Type::kCurrency ? 4 : c.scale;
      // The value must arrive as a JSON string, so a bare number is reported as a mismatch. The
      // order of the tests matters: scaled is only set once parse_scaled succeeds.
      bool ok = got.is_string() && parse_scaled(got.get<std::string>(), scale, scaled) && scaled == want.integer;
      return ok ? "" : got.dump();
    }
    case Type::kSingle: return got == static_cast<double>(static_cast<float>(want.real)) ? "" : got.dump();
    case Type::kDouble: return got == want.real ? "" : got.dump();
    // Dates are compared in whole milliseconds, which absorbs the rounding of fractional days:
    // 25569.5 days is 43200000 ms.
    case Type::kDateTime: return got.value("ms", int64_t{0}) == epoch_ms(want.real) ? "" : got.dump();
    case Type::kGuid: {
      std::string s = got.is_string() ? got.get<std::string>() : "";
      // Only the punctuation goes. Letter case stays, so the digits have to arrive in lower case
      // to equal guid_hex.
      std::erase_if(s, [](char ch) { return ch == '-' || ch == '{' || ch == '}'; });
      return s == guid_hex(want.bytes) ? "" : got.dump();
    }
    case Type::kBinary:
    case Type::kOle: return got.value("hex", std::string()) == hex_of(want.bytes) ? "" : "bytes differ";
    default: return got == want.bytes ? "" : "text differs: " + got.dump().substr(0, 80);
  }
}

// One mdb-export CSV field: nullopt for an unquoted empty field (NULL).
using Field = std::optional<std::string>;

// Splits on commas and newlines outside quotes, and reads a doubled quote inside quotes as one
// quote. The line ,"",x yields NULL, an empty string and x.
std::vector<std::vector<Field>> parse_csv(const std::string& text) {
  std::vector<std::vector<Field>> rows(1);
  std::string cell;
  bool quoted = false, was_quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell.push_back('"');
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        cell.push_back(ch);
      }
      continue;
    }
    if (ch == '"') {
      quoted = was_quoted = any = true;
    } else if (ch == ',' || ch == '\n') {
      // An empty cell counts as a value only if quotes were seen, which is why was_quoted outlives
      // the closing quote and is cleared here, after each field.
      rows.back().push_back(was_quoted || !cell.empty() ? Field(cell) : std::nullopt);
      cell.clear();
      was_quoted = false;
      if (ch == '\n') rows.emplace_back();
      // A comma promises one more field even if the text ends there, while a newline promises
      // nothing.
      any = ch == ',';
    } else {
      cell.push_back(ch);
      any = true;
    }
  }
  // Flushes a last line that has no newline: "a," ends as a and NULL.
  if (any) rows.back().push_back(was_quoted || !cell.empty() ? Field(cell) : std::nullopt);
  // A final newline has already opened another row, which is removed here so that callers can
  // count rows. Empty input gives no rows at all.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Expects pairs of hex digits in either case and does not check them; an odd last digit is
// dropped. For "4A" the digits are 4 and 10, giving byte 74.
std::string unhex(const std::string& hex) {
  std::string out;
  auto digit = [](char ch) { return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return out;
}

// mdbtools shows each character beyond the basic plane as "??" (one '?' a
// UTF-16 unit): a fault of that reader, not of the file.
std::string without_supplementary(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A lead byte of the form 11110xxx starts a four-byte UTF-8 sequence, the length used for
    // characters that need two UTF-16 units.
    if ((static_cast<unsigned char>(utf8[i]) & 0xF8) == 0xF0) {
      out += "??";
      // Skips the three continuation bytes; the loop's own step passes the lead byte. This relies
      // on the input being whole, valid UTF-8.
      i += 3;
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

std::string compare_mdbtools(const fixture::Column& c, const fixture::Value& want, const Field& got) {
  if (c.type == Type::kBoolean) return got == std::string(want.integer ? "1" : "0") ? "" : "boolean differs";
  if (want.kind == fixture::Value::kNull) return !got ? "" : "should be NULL: " + *got;
  // From here on the field is known to hold a value, so it can be dereferenced.
  if (!got) return "is NULL";
  const std::string& s = *got;
  int64_t scaled = 0;
  double d = 0;
  // from_chars ignores the locale, so a decimal comma setting cannot change the result. Callers
  // test number() before they read d.
  auto number = [&] { return std::from_chars(s.data(), s.data() + s.size(), d).ec == std::errc(); };
  switch (c.type) {
    case Type::kByte:
    case Type::kInteger:
    case Type::kLong: return s == std::to_string(want.integer) ? "" : s;
    case Type::kCurrency:
    case Type::kNumeric:
      return parse_scaled(s, c.type == Type::kCurrency ? 4 : c.scale, scaled) && scaled == want.integer ? "" : s;
    // The text needs enough digits to land exactly on the widened float; a plain 0.1 would not
    // equal the stored single.
    case Type::kSingle: return number() && d == static_cast<double>(static_cast<float>(want.real)) ? "" : s;
    case Type::kDouble: return number() && d == want.real ? "" : s;
    // This works because the export is run with the same date format that date_text uses.
    case Type::kDateTime: return s == date_text(want.real) ? "" : s;
    case Type::kGuid: {
      // With -b hex mdbtools writes the GUID's text, not its bytes, in hex.
      std::string hex;
      // Turns the hex back into the GUID's text, then drops dashes and braces and lower-cases A to
      // F, leaving the plain form guid_hex produces.
      for (char ch : unhex(s))
        if (ch != '-' && ch != '{' && ch != '}') hex.push_back(ch >= 'A' && ch <= 'F' ? static_cast<char>(ch + 32) : ch);
      return hex == guid_hex(want.bytes) ? "" : s;
    }
    case Type::kBinary:
    case Type::kOle: {
      std::string lower = s;
      for (char& ch : lower)
        if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch + 32);
      // mdbtools ends a binary (not OLE) value at its first zero byte.
      std::string bytes = c.type == Type::kBinary ? want.bytes.substr(0, want.bytes.find('\0')) : want.bytes;
      // With no zero byte, find returns npos and substr keeps the whole value. Bytes 01 00 02 in a
      // binary column are expected as 01.
      return lower == hex_of(bytes) ? "" : "bytes differ";
    }
    default: return s == without_supplementary(want.bytes) ? "" : "text differs: " + s.substr(0, 80);
  }
}

// Every test runs once per usage-map form, on a file built afresh from the same seed, so each
// reader is held to the same values in both forms.
class FixtureReadBack : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    db_ = fixture::sample_database(7, 60);
    // Has to be set before build, which takes the description as it stands.
    db_.reference_maps = GetParam();
    file_ = dir_.path() / "built.mdb";
    fixture::build(db_, file_);
  }

  static std::vector<fixture::Row> expected(const fixture::Table& t) {
    std::vector<fixture::Row> rows(t.row_count);
    for (uint64_t n = 0; n < t.row_count; ++n) {
      // The row is sized first because the generator fills cells by index and does not add them.
      rows[n].assign(t.columns.size(), {});
      t.row(n, rows[n]);
    }
    return rows;
  }

  test_support::ScratchDir dir_;
  fixture::Database db_;
  std::filesystem::path file_;
};

TEST_P(FixtureReadBack, OurReaderGetsEveryValue) {
  auto db = jet::Database::open(file_.string());
  std::vector<std::string> names;
  for (const jet::CatalogObject* o : db->tables()) names.push_back(o->name);
  std::vector<std::string> want_names;
  for (const fixture::Table& t : db_.tables) want_names.push_back(t.name);
  // Compared as ordered lists, so the catalog must also return the tables in the order they were
  // described.
  EXPECT_EQ(names, want_names);
  Problems problems;
  for (const fixture::Table& t : db_.tables) {
    jet::TableDef def = db->table_def(db->table(t.name));
    // Fatal, because the columns are paired by position below and a shorter list would be indexed
    // past its end.
    ASSERT_EQ(def.columns.size(), t.columns.size()) << t.name;
    EXPECT_EQ(def.row_count, t.row_count) << t.name;
    std::vector<fixture::Row> want = expected(t);
    jet::RowCursor rows = db->rows(def);
    uint64_t n = 0;
    for (; rows.next(); ++n) {
      if (n >= want.size()) break;
      for (size_t c = 0; c < t.columns.size(); ++c) {
        // The builder's Type values are the column type codes stored in the file, hence the direct
        // cast.
        if (def.columns[c].name != t.columns[c].name || def.columns[c].type_code != static_cast<uint8_t>(t.columns[c].type))
          problems.add(t.name, n, t.columns[c].name, "column name or type differs");
        std::string what = compare_ours(t.columns[c], want[n][c], rows, c);
        if (!what.empty()) problems.add(t.name, n, t.columns[c].name, what);
      }
    }
    EXPECT_EQ(n, t.row_count) << t.name;
  }
  EXPECT_TRUE(problems.lines.empty()) << ::testing::PrintToString(problems.lines);
}

TEST_P(FixtureReadBack, MdbReaderGetsEveryValue) {
  CommandResult r = run_command({"node", MDB_ORACLE_DIR "/dump_values.mjs", file_.string()});
  // Checked before parsing, since json::parse throws on broken output and the message with the
  // tool's error text would be lost.
  ASSERT_EQ(r.status, 0) << "mdb-reader failed (run scripts/test, which installs it into the build folder): " << r.err;
  json all = json::parse(r.out);
  // Equal counts, together with the contains check for each table, also rule out a table nobody
  // described.
  ASSERT_EQ(all.size(), db_.tables.size());
  Problems problems;
  for (const fixture::Table& t : db_.tables) {
    ASSERT_TRUE(all.contains(t.name)) << t.name;
    const json& got = all[t.name];
    ASSERT_EQ(got["columns"].size(), t.columns.size());
    // The loops below index this const array directly, where nlohmann does no bounds check, so the
    // counts must agree first.
    ASSERT_EQ(got["rows"].size(), t.row_count) << t.name;
    std::vector<fixture::Row> want = expected(t);
    for (uint64_t n = 0; n < t.row_count; ++n)
      for (size_t c = 0; c < t.columns.size(); ++c) {
        std::string what = compare_mdb_reader(t.columns[c], want[n][c], got["rows"][n][c]);
        if (!what.empty()) problems.add(t.name, n, t.columns[c].name, what);
      }
  }
  EXPECT_TRUE(problems.lines.empty()) << ::testing::PrintToString(problems.lines);
}

TEST_P(FixtureReadBack, MdbtoolsGetsEveryValue) {
  CommandResult tables = run_command({"mdb-tables", "-1", file_.string()});
  ASSERT_EQ(tables.status, 0) << "mdb-tables failed (is mdbtools installed?): " << tables.err;
  std::string want_list;
  for (const fixture::Table& t : db_.tables) want_list += t.name + "\n";
  EXPECT_EQ(tables.out, want_list);
  Problems problems;
  for (const fixture::Table& t : db_.tables) {
    CommandResult r = run_command({"mdb-export", "-b", "hex", "-T", "%Y-%m-%d %H:%M:%S", file_.string(), t.name});
    ASSERT_EQ(r.status, 0) << r.err;
    auto rows = parse_csv(r.out);
    // The extra row is the header, so data row n sits at n + 1.
    ASSERT_EQ(rows.size(), t.row_count + 1) << t.name;
    for (size_t c = 0; c < t.columns.size(); ++c) EXPECT_EQ(rows[0].at(c), t.columns[c].name);
    std::vector<fixture::Row> want = expected(t);
    for (uint64_t n = 0; n < t.row_count; ++n) {
      // A field lost or split in parsing would shift all later columns, so the test stops here
      // rather than compare wrong pairs.
      ASSERT_EQ(rows[n + 1].size(), t.columns.size()) << t.name << " row " << n;
      for (size_t c = 0; c < t.columns.size(); ++c) {
        std::string what = compare_mdbtools(t.columns[c], want[n][c], rows[n + 1][c]);
        if (!what.empty()) problems.add(t.name, n, t.columns[c].name, what);
      }
    }
  }
  EXPECT_TRUE(problems.lines.empty()) << ::testing::PrintToString(problems.lines);
}

// mdb-schema reads the index and relationship definitions back.
TEST_P(FixtureReadBack, MdbtoolsSeesIndexesAndRelationships) {
  CommandResult r = run_command({"mdb-schema", file_.string(), "postgres"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each line is looked for anywhere in the output, so statement order does not matter. Names are
  // expected in lower case, except for the table after REFERENCES, which keeps its own.
  for (const char* line : {
           "ALTER TABLE \"türler\" ADD CONSTRAINT \"türler_pkey\" PRIMARY KEY (\"kimlik\");",
           "CREATE INDEX \"türler_ad_idx\" ON \"türler\" (\"ad\");",
           "ALTER TABLE \"grup\" ADD CONSTRAINT \"grup_pkey\" PRIMARY KEY (\"kod\");",
           "FOREIGN KEY (\"anakod\") REFERENCES \"Ana\"(\"kod\") ON DELETE CASCADE",
           "FOREIGN KEY (\"grupkod\") REFERENCES \"Grup\"(\"kod\") DEFERRABLE",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(UsageMaps, FixtureReadBack, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Reference" : "Inline"; });

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// Benchmarks and tests rely on a seed giving the same file every time.
TEST(FixtureBuilder, SameSeedSameBytesOtherSeedOtherValues) {
  test_support::ScratchDir dir;
  fixture::build(fixture::sample_database(9, 40), dir.path() / "a.mdb");
  fixture::build(fixture::sample_database(9, 40), dir.path() / "b.mdb");
  // Without this third file, a builder that ignored its seed would pass.
  fixture::build(fixture::sample_database(10, 40), dir.path() / "c.mdb");
  EXPECT_EQ(read_bytes(dir.path() / "a.mdb"), read_bytes(dir.path() / "b.mdb"));
  EXPECT_NE(read_bytes(dir.path() / "a.mdb"), read_bytes(dir.path() / "c.mdb"));
}

// What the builder cannot write correctly it refuses, rather than write a wrong file.
TEST(FixtureBuilder, RefusesWhatItCannotWriteCorrectly) {
  using fixture::Type;
  // Makes a table of two rows holding the same value. That repetition is what gives the unique
  // index its duplicate key; the other cases fail on the value itself.
  auto one_column = [](fixture::Column c, fixture::Value v, std::vector<fixture::Index> indexes = {}) {
    fixture::Database db;
    fixture::Table t{"T", {c}, std::move(indexes), 2, {}};
    // The value is captured by copy because the generator runs inside build, after this lambda's
    // arguments are gone.
    t.row = [v](uint64_t, fixture::Row& r) { r[0] = v; };
    db.tables.push_back(std::move(t));
    return db;
  };
  struct Case {
    const char* what;
    fixture::Database db;
  };
  Case cases[] = {
      {"text longer than its column", one_column({"A", Type::kText, 3}, fixture::Value::text("four"))},
      {"a GUID of 15 bytes", one_column({"A", Type::kGuid}, fixture::Value::text(std::string(15, 'x')))},
      {"indexed text beyond the known sort codes",
       one_column({"A", Type::kText, 10}, fixture::Value::text("Çiçek"), {{"A", {"A"}}})},
      {"a repeated key in a unique index",
       one_column({"A", Type::kLong}, fixture::Value::of(1), {{"A", {"A"}, false, true}})},
  };
  test_support::ScratchDir dir;
  for (Case& c : cases) {
    EXPECT_THROW(fixture::build(c.db, dir.path() / "x.mdb"), std::runtime_error) << c.what;
    // A refusal must leave no file behind. All cases share one path, so a leftover from one would
    // fail the following ones too.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.mdb")) << c.what;
  }
}

}  // namespace
}  // namespace jet_test
