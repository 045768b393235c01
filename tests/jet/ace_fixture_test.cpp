// The ACE files the fixture builder writes, read back by mdbtools and
// mdb-reader, then emptied: a table with an attachment and a multi-value
// column, and a parent whose cascade reaches it. What must be left is worked
// out from the description alone and checked with our reader, both oracles,
// the index walk and the bytes of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "corpus.h"
#include "fixture_builder.h"
#include "fixture_complex.h"
#include "fixture_sets.h"
#include "flat_tables.h"
#include "index_walk.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "oracles.h"

namespace jet_test {
namespace {

using nlohmann::json;

constexpr uint64_t kRows = 120;

struct Built {
  ScratchDir dir;
  std::filesystem::path file;
  fixture::Database db;
  const fixture::Table& table(const std::string& name) const {
    for (const fixture::Table& t : db.tables)
      if (t.name == name) return t;
    throw std::runtime_error("no table " + name);
  }
};

std::unique_ptr<Built> build(fixture::FileFormat format) {
  auto b = std::make_unique<Built>();
  b->file = b->dir.path() / "built.accdb";
  b->db = fixture::ace_sample_database(7, kRows, format);
  fixture::build(b->db, b->file);
  return b;
}

std::vector<fixture::Row> rows_of(const fixture::Table& t) {
  std::vector<fixture::Row> out(t.row_count);
  for (uint64_t n = 0; n < t.row_count; ++n) {
    out[n].assign(t.columns.size(), {});
    t.row(n, out[n]);
  }
  return out;
}

std::vector<fixture::Row> values_of(const fixture::Column& c) {
  std::vector<fixture::Row> out(c.complex->count);
  for (uint64_t n = 0; n < c.complex->count; ++n) c.complex->value(n, out[n]);
  return out;
}

// The file's bytes of an attachment, without Access's wrapper and header.
std::string unwrapped(const std::string& file_data) {
  uint32_t header = jet::load_u32(reinterpret_cast<const uint8_t*>(file_data.data()) + 8);
  return file_data.substr(8 + header);
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : bytes) {
    out.push_back(digits[ch >> 4]);
    out.push_back(digits[ch & 15]);
  }
  return out;
}

const fixture::Column& column(const fixture::Table& t, const std::string& name) {
  for (const fixture::Column& c : t.columns)
    if (c.name == name) return c;
  throw std::runtime_error("no column " + name);
}

class BuiltAceFile : public ::testing::TestWithParam<fixture::FileFormat> {};

TEST_P(BuiltAceFile, ReadsBackThroughBothOracles) {
  auto b = build(GetParam());
  const fixture::Table& urun = b->table("Ürün");
  std::string ekler = fixture::flat_table_name("Ürün", "Ekler");
  std::string etiketler = fixture::flat_table_name("Ürün", "Etiketler");

  CommandResult version = run_command({"mdb-ver", b->file.string()});
  EXPECT_EQ(version.out, GetParam() == fixture::FileFormat::kAce12 ? "ACE12\n" : "ACE14\n");
  CommandResult tables = run_command({"mdb-tables", "-S", "-1", b->file.string()});
  for (const std::string& name : {std::string("MSysComplexColumns"), std::string("MSysComplexType_Attachment"),
                                  std::string("MSysComplexType_Long"), ekler, etiketler})
    EXPECT_NE(tables.out.find(name + "\n"), std::string::npos) << name << " not listed by mdb-tables -S";

  // MSysComplexColumns ties each column to its table, template and flat table.
  auto db = jet::Database::open(b->file.string());
  auto page_of = [&](const std::string& name) { return std::to_string(db->table(name, true).tdef_page); };
  CommandResult links = run_command({"mdb-export", b->file.string(), "MSysComplexColumns"});
  EXPECT_EQ(links.out, "ColumnName,ComplexID,ComplexTypeObjectID,ConceptualTableID,FlatTableID\n\"Ekler\",1," +
                           page_of("MSysComplexType_Attachment") + "," + page_of("Ürün") + "," + page_of(ekler) +
                           "\n\"Etiketler\",2," + page_of("MSysComplexType_Long") + "," + page_of("Ürün") + "," +
                           page_of(etiketler) + "\n");
  // The owner keeps its last complex key at offset 28 of its definition.
  EXPECT_EQ(jet::load_u32(db->cache().page(db->table("Ürün").tdef_page).data() + 28), kRows);

  // mdbtools: the multi-value flat table, key and id and value, in id order.
  std::string want = "_Etiketler,Ürün_Etiketler,Value\n";
  std::vector<fixture::Row> tags = values_of(column(urun, "Etiketler"));
  for (size_t n = 0; n < tags.size(); ++n)
    want += std::to_string(tags[n][0].integer) + "," + std::to_string(n + 1) + "," +
            std::to_string(tags[n][1].integer) + "\n";
  EXPECT_EQ(run_command({"mdb-export", b->file.string(), etiketler}).out, want);

  // mdb-reader: Large Numbers and the attachments it unwraps, row by row.
  CommandResult read =
      run_command({"node", MDB_ORACLE_DIR "/ace_columns.mjs", b->file.string(), "Ürün", "Kimlik", "Büyük", "Ekler"});
  ASSERT_EQ(read.status, 0) << read.err;
  json got = json::parse(read.out);
  std::vector<fixture::Row> rows = rows_of(urun);
  std::vector<fixture::Row> files = values_of(column(urun, "Ekler"));
  ASSERT_EQ(got.size(), rows.size());
  size_t next_file = 0;
  for (size_t n = 0; n < rows.size(); ++n) {
    const fixture::Value& big = rows[n][3];
    EXPECT_EQ(got[n][1], big.kind == fixture::Value::kNull ? json() : json(std::to_string(big.integer))) << "row " << n;
    json attachments = json::array();
    for (; next_file < files.size() && files[next_file][0].integer == rows[n][4].integer; ++next_file)
      attachments.push_back({{"name", files[next_file][2].bytes}, {"type", files[next_file][3].bytes},
                             {"hex", hex(unwrapped(files[next_file][4].bytes))}});
    EXPECT_EQ(got[n][2], attachments) << "row " << n;
  }
  EXPECT_EQ(next_file, files.size());
  // Our reader: the Large Numbers exactly, and each row's complex key.
  jet::TableDef def = db->table_def(db->table("Ürün"));
  size_t n = 0;
  for (jet::RowCursor cursor = db->rows(def); cursor.next(); ++n) {
    jet::Value big = cursor.value(3);
    EXPECT_EQ(big.is_null(), rows[n][3].kind == fixture::Value::kNull);
    if (!big.is_null()) {
      EXPECT_EQ(big.integer, rows[n][3].integer) << "row " << n;
    }
    std::span<const uint8_t> key;
    ASSERT_TRUE(cursor.stored_bytes(4, key) && key.size() == 4);
    EXPECT_EQ(jet::load_u32(key.data()), rows[n][4].integer);
  }
  EXPECT_EQ(n, rows.size());
  for (const std::string& problem : index_problems(b->file)) ADD_FAILURE() << problem;
  for (const std::string& problem : orphan_flat_rows(b->file)) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Versions, BuiltAceFile,
                         ::testing::Values(fixture::FileFormat::kAce12, fixture::FileFormat::kAce14),
                         [](const auto& p) { return p.param == fixture::FileFormat::kAce12 ? "Ace12" : "Ace14"; });

// A Jet 4 file has no complex or Large Number columns: the builder says so
// and leaves no file behind.
TEST(BuiltAceFile, Jet4RefusesAceColumnTypes) {
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "jet4.mdb";
  fixture::Database db = fixture::ace_sample_database(7, 12);
  db.format = fixture::FileFormat::kJet4;
  EXPECT_THROW(fixture::build(db, file), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The builder's Large Number and Date/Time Extended values, as mdb-reader and
// our reader read them from a file it wrote: the stored text decoded to the
// date and time, every digit kept.
TEST(BuiltAceFile, LargeNumberAndDateTimeExtendedReadBack) {
  ScratchDir dir;
  std::filesystem::path file = dir.path() / "types.accdb";
  fixture::Database description = fixture::ace_types_database();
  fixture::build(description, file);
  CommandResult read =
      run_command({"node", MDB_ORACLE_DIR "/ace_columns.mjs", file.string(), "Kalanlar", "Kimlik", "Büyük", "Zaman"});
  ASSERT_EQ(read.status, 0) << read.err;
  json got = json::parse(read.out);
  const fixture::Table& t = description.tables.at(1);
  ASSERT_EQ(got.size(), t.row_count);
  auto db = jet::Database::open(file.string());
  jet::TableDef def = db->table_def(db->table("Kalanlar"));
  jet::RowCursor cursor = db->rows(def);
  for (uint64_t n = 0; n < t.row_count; ++n) {
    fixture::Row row(t.columns.size());
    t.row(n, row);
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(got[n][1], row[1].kind == fixture::Value::kNull ? json() : json(std::to_string(row[1].integer)));
    fixture::DateTimeExtParts d;
    if (!fixture::ace_date_time_ext_of(n, d)) {
      EXPECT_TRUE(got[n][2].is_null()) << "row " << n;
      EXPECT_TRUE(cursor.value(2).is_null()) << "row " << n;
      continue;
    }
    using namespace std::chrono;
    year_month_day date{sys_days{year{1} / January / 1} + days{static_cast<int64_t>(d.day)}};
    char want[64];
    std::snprintf(want, sizeof want, "%04d.%02u.%02u %02llu:%02llu:%02llu.%09llu", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<unsigned long long>(d.seconds / 3600), static_cast<unsigned long long>(d.seconds / 60 % 60),
                  static_cast<unsigned long long>(d.seconds % 60), static_cast<unsigned long long>(d.ticks * 100));
    EXPECT_EQ(got[n][2], want) << "row " << n << " (mdb-reader)";
    // Ours: 2020-06-17T01:02:03.1234567.
    std::string ours(want, std::strlen(want) - 2);
    ours[4] = ours[7] = '-';
    ours[10] = 'T';
    EXPECT_EQ(cursor.value(2).bytes, ours) << "row " << n << " (our reader)";
  }
}

// Whether the file still holds the text of the row's first attachment.
bool holds_attachment_of(const std::vector<uint8_t>& file, uint64_t row) {
  std::string marker = "Ek " + std::to_string(row + 1) + "/1: ";
  return std::search(file.begin(), file.end(), marker.begin(), marker.end()) != file.end();
}

struct EmptyCase {
  const char* table;
  bool cascade;  // emptying the parent, which keeps the rows without a category
};

class EmptyBuiltAceTable : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyBuiltAceTable, LeavesNoFlatRowOfADeletedRow) {
  auto b = build(fixture::FileFormat::kAce12);
  const fixture::Table& urun = b->table("Ürün");
  std::string ekler = fixture::flat_table_name("Ürün", "Ekler");
  std::string etiketler = fixture::flat_table_name("Ürün", "Etiketler");
  {
    auto db = jet::Database::open(b->file.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, GetParam().table);
  }
  // The rows of Ürün that stay, and their values.
  std::set<uint64_t> kept;
  size_t kept_files = 0, kept_tags = 0;
  if (GetParam().cascade)
    for (uint64_t n = 0; n < kRows; ++n)
      if (n % 7 == 6) {
        kept.insert(n);
        kept_files += fixture::ace_attachments_of(n);
        kept_tags += fixture::ace_values_of(n);
      }

  std::map<std::string, FlatCount> flat = flat_table_counts(b->file);
  EXPECT_EQ(flat[ekler].rows, kept_files);
  EXPECT_EQ(flat[ekler].stored, kept_files);
  EXPECT_EQ(flat[etiketler].rows, kept_tags);
  EXPECT_EQ(flat[etiketler].stored, kept_tags);
  auto reader = mdb_reader_table_counts(b->file);
  EXPECT_EQ(reader[ekler], std::optional<size_t>(kept_files)) << "mdb-reader";
  EXPECT_EQ(reader[etiketler], std::optional<size_t>(kept_tags)) << "mdb-reader";
  EXPECT_EQ(mdbtools_row_count(b->file, ekler), kept_files);
  EXPECT_EQ(mdbtools_row_count(b->file, etiketler), kept_tags);
  EXPECT_EQ(mdbtools_row_count(b->file, "Ürün"), kept.size());
  for (const std::string& problem : orphan_flat_rows(b->file)) ADD_FAILURE() << problem;
  for (const std::string& problem : index_problems(b->file)) ADD_FAILURE() << problem;

  // Every deleted attachment's bytes are zeroed wherever they lay (inline,
  // on a long-value page, along a chain); the kept ones are all there.
  std::vector<uint8_t> bytes = read_bytes(b->file);
  for (uint64_t n = 0; n < kRows; ++n)
    if (fixture::ace_attachments_of(n) > 0) {
      EXPECT_EQ(holds_attachment_of(bytes, n), kept.count(n) == 1) << "attachment of row " << n;
    }
  // The last complex key issued stays, as AutoNumber counters do.
  auto db = jet::Database::open(b->file.string());
  EXPECT_EQ(jet::load_u32(db->cache().page(db->table("Ürün").tdef_page).data() + 28), kRows);
  EXPECT_EQ(urun.row_count, kRows);
}

INSTANTIATE_TEST_SUITE_P(Tables, EmptyBuiltAceTable,
                         ::testing::Values(EmptyCase{"Ürün", false}, EmptyCase{"Kategori", true}),
                         [](const auto& p) { return p.param.cascade ? "CascadeFromParent" : "OwnerTable"; });

}  // namespace
}  // namespace jet_test
