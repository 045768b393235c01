// Hostile files must not make the engine ask for memory out of proportion to
// the file: a page number, count or length read from the file is checked
// before it sizes anything. This test program replaces the global operator
// new to record the largest single request made while a case runs, so a
// check that comes after the allocation it should guard fails here even when
// the allocation itself succeeds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "corpus.h"
#include "fixture_builder.h"
#include "fixture_sets.h"
#include "jet/ace_values.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"

namespace {

std::atomic<size_t> largest_request{0};

void note_request(size_t n) {
  size_t seen = largest_request.load(std::memory_order_relaxed);
  while (n > seen && !largest_request.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}

}  // namespace

// Kept out of line: inlined into a caller, free() after operator new looks
// like a mismatched pair to the compiler's checks.
[[gnu::noinline]] void* operator new(std::size_t n) {
  note_request(n);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return ::operator new(n); }
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  note_request(n);
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  return ::operator new(n, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace jet_test {
namespace {

namespace fs = std::filesystem;

// Far more than anything a file of a few hundred kilobytes needs at once.
constexpr size_t kMostAtOnce = size_t{16} << 20;

uint32_t load_u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void store_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Where the first physical index of the first user table that has one keeps
// its root page number, found from what the engine reads of the definition:
// the descriptor holds the index's usage map and then its root.
struct IndexPlace {
  std::string table;
  size_t root_offset = 0;  // in the file
};

IndexPlace first_index_root(const fs::path& file) {
  auto db = jet::Database::open(file.string());
  uint32_t page_size = db->cache().page_size();
  std::vector<uint8_t> bytes = read_bytes(file);
  for (const jet::CatalogObject* t : db->tables()) {
    jet::TableDef def = db->table_def(*t);
    if (def.real_indexes.empty() || def.pages.size() != 1) continue;
    const jet::RealIndex& index = def.real_indexes.front();
    uint32_t map = index.usage_map.page << 8 | index.usage_map.row;
    size_t start = size_t{def.pages.front()} * page_size;
    std::optional<size_t> found;
    for (size_t at = start; at + 8 <= start + page_size; ++at)
      if (load_u32(bytes, at) == map && load_u32(bytes, at + 4) == index.root_page) {
        if (found) throw std::runtime_error("the index descriptor is not unique on its page");
        found = at + 4;
      }
    if (found) return {t->name, *found};
  }
  throw std::runtime_error("no table with an index in " + file.string());
}

struct MemoryCase {
  std::string name;
  // Damages the copy; returns the table to empty.
  std::function<std::string(std::vector<uint8_t>&, const IndexPlace&)> damage;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryBound : public ::testing::TestWithParam<MemoryCase> {};

// Emptying the table reads the damaged structure; the write is refused with
// 3049, the file stays as it was, and no single request is out of proportion.
TEST_P(MemoryBound, EmptyingRefusesWithoutAskingForMemoryTheFileCannotNeed) {
  ScratchDir dir;
  fs::path path = dir.path() / "built.mdb";
  fixture::build(fixture::sample_database(1, 3), path);
  IndexPlace place = first_index_root(path);
  std::vector<uint8_t> bytes = read_bytes(path);
  std::string table = GetParam().damage(bytes, place);
  write_bytes(path, bytes);

  largest_request = 0;
  try {
    auto db = jet::Database::open(path.string(), jet::OpenMode::kReadWrite);
    jet::empty_table(*db, table);
    ADD_FAILURE() << "the damaged file was emptied";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kDamaged) << e.description();
  }
  EXPECT_LT(largest_request.load(), kMostAtOnce);
  EXPECT_EQ(read_bytes(path), bytes);
  EXPECT_FALSE(fs::exists(path.string() + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(
    HostileNumbers, MemoryBound,
    ::testing::Values(
        MemoryCase{"IndexRootNearTheLastPageNumber",
                   [](std::vector<uint8_t>& b, const IndexPlace& at) {
                     store_u32(b, at.root_offset, 0xFFFFFFF0);
                     return at.table;
                   }},
        MemoryCase{"IndexRootJustPastTheEnd",
                   [](std::vector<uint8_t>& b, const IndexPlace& at) {
                     store_u32(b, at.root_offset, static_cast<uint32_t>(b.size() / 0x1000));
                     return at.table;
                   }}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

// An attachment that declares far more than it inflates to (within what
// deflate could reach from its size) takes memory only as its data inflates.
TEST(MemoryBoundAttachment, InflatingTakesMemoryAsTheDataComes) {
  // 64 KB that do not compress, after the content's 20-byte header.
  std::string content("\x14\0\0\0\x01\0\0\0\x04\0\0\0t\0x\0t\0\0\0", 20);
  uint32_t state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    content.push_back(static_cast<char>(state >> 24));
  }
  uLongf size = compressBound(content.size());
  std::vector<uint8_t> stored(8 + size);
  ASSERT_EQ(compress(stored.data() + 8, &size, reinterpret_cast<const Bytef*>(content.data()), content.size()), Z_OK);
  stored.resize(8 + size);
  store_u32(stored, 0, 1);
  store_u32(stored, 4, 60u << 20);  // 60 MB declared; deflate could reach that from 64 KB
  largest_request = 0;
  std::string out;
  EXPECT_FALSE(jet::unwrap_attachment(stored, out));
  EXPECT_LT(largest_request.load(), size_t{1} << 20);
}

}  // namespace
}  // namespace jet_test
