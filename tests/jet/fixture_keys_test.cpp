// The index keys the fixture builder writes must be the ones Access writes:
// for every one-column ascending index of the Jet 4 corpus files whose values
// the builder can encode, each leaf entry's key bytes must equal the key the
// builder computes from the row's value.
#include <gtest/gtest.h>

#include "corpus.h"
#include "fixture_encode.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/value.h"

namespace jet_test {
namespace {

bool encodable_text(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
  return s.size() <= 255;
}

// The builder's value for an engine value, or false when the builder cannot
// key it (a type it does not index, text beyond its sort codes).
bool builder_value(const jet::Value& v, fixture::Value& out) {
  switch (v.kind) {
    case jet::ValueKind::kNull: out = fixture::Value::null(); return true;
    case jet::ValueKind::kInteger:
    case jet::ValueKind::kCurrency: out = fixture::Value::of(v.integer); return true;
    case jet::ValueKind::kDouble:
    case jet::ValueKind::kDateTime: out = fixture::Value::real_of(v.real); return true;
    case jet::ValueKind::kText:
      out = fixture::Value::text(std::string(v.bytes));
      return encodable_text(v.bytes);
    default: return false;
  }
}

TEST(FixtureKeys, MatchWhatAccessWrote) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  size_t compared = 0, text_keys = 0;
  for (const std::string& name : corpus_files()) {
    std::unique_ptr<jet::Database> db;
    try {
      db = jet::Database::open((corpus_dir() / name).string());
    } catch (const jet::Error&) {
      continue;  // a password or a file the reader refuses
    }
    if (db->version() != jet::Version::kJet4) continue;
    for (const jet::CatalogObject* o : db->tables()) {
      jet::TableDef def = db->table_def(*o);
      for (const jet::RealIndex& index : def.real_indexes) {
        if (index.columns.size() != 1 || !index.columns[0].ascending) continue;
        size_t position = def.columns.size();
        for (size_t p = 0; p < def.columns.size(); ++p)
          if (def.columns[p].number == index.columns[0].column_number) position = p;
        if (position == def.columns.size()) continue;
        const jet::Column& column = def.columns[position];
        if (column.type_code == 0x0A && column.sort_order != 1033) continue;
        jet::IndexTree tree;
        try {
          tree = jet::read_index([&](uint32_t n) { return db->cache().page(n); }, db->cache().format(), def.page,
                                 index.root_page);
        } catch (const jet::Error&) {
          continue;  // an index page layout the reader does not take yet
        }
        jet::RowCursor rows = db->rows(def);
        for (const jet::IndexEntry& e : tree.leaf_entries) {
          if (!rows.seek(e.row)) continue;
          fixture::Value v;
          if (!builder_value(rows.value(position), v)) continue;
          std::string key;
          try {
            key = fixture::index_key(static_cast<fixture::Type>(column.type_code), v);
          } catch (const std::runtime_error&) {
            continue;
          }
          ++compared;
          text_keys += column.type_code == 0x0A;
          EXPECT_EQ(key, e.key) << name << " " << o->name << "." << column.name;
        }
      }
    }
  }
  EXPECT_GT(compared, 100u);
  EXPECT_GT(text_keys, 10u);
}

}  // namespace
}  // namespace jet_test
