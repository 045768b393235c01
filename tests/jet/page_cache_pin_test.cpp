// Pages a write hands to its background writer are held in the cache until
// written: every way of reading a page (the cache, a one-off read, a run read
// for a scan) must see the held version, never the file's older bytes, even
// when the cache has no room for them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "corpus.h"
#include "jet/header.h"
#include "jet/page_cache.h"
#include "jet/page_file.h"

namespace jet_test {
namespace {

std::shared_ptr<uint8_t[]> filled(uint32_t size, uint8_t byte) {
  auto bytes = std::make_shared_for_overwrite<uint8_t[]>(size);
  std::memset(bytes.get(), byte, size);
  return bytes;
}

bool holds(std::span<const uint8_t> page, const uint8_t* expected) {
  return std::memcmp(page.data(), expected, page.size()) == 0;
}

TEST(PageCachePins, HeldPagesAreReadInsteadOfTheFile) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  std::vector<uint8_t> bytes = read_bytes(corpus_dir() / "testV2000.mdb");
  jet::Header header = jet::parse_header({bytes.data(), 0x800}, "testV2000.mdb");
  auto file = jet::memory_file(std::move(bytes));
  ASSERT_EQ(header.encoding_key, 0u) << "the file's bytes are compared as stored";
  // A budget of one page: the pages below are read from the file, not kept.
  jet::PageCache cache(*file, header, 1);
  const uint32_t size = cache.page_size();
  ASSERT_GE(cache.page_count(), 6u);
  std::vector<uint8_t> stored(size_t{4} * size);
  file->read(uint64_t{2} * size, stored);
  const uint8_t* stored3 = stored.data() + size;

  auto older = filled(size, 0xAB), newer = filled(size, 0xCD);
  cache.pin(3, older);
  cache.page(5);  // pushes anything cached out
  EXPECT_TRUE(holds(cache.page(3).bytes(), older.get()));
  cache.page(5);
  EXPECT_TRUE(holds(cache.peek(3).bytes(), older.get()));

  // A run read over it gets the held page; its neighbours come from the file.
  std::vector<uint8_t> run(size_t{4} * size);
  cache.read_run(2, 4, run);
  EXPECT_TRUE(holds({run.data() + size, size}, older.get()));
  EXPECT_TRUE(holds({run.data(), size}, stored.data()));
  EXPECT_TRUE(holds({run.data() + 2 * size, size_t{2} * size}, stored.data() + 2 * size));

  // A later batch's version replaces it, and letting the earlier one go
  // keeps the later; clearing the cache keeps what is held.
  cache.pin(3, newer);
  cache.unpin(3, older.get());
  cache.clear();
  EXPECT_TRUE(holds(cache.peek(3).bytes(), newer.get()));
  cache.read_run(3, 1, {run.data(), size});
  EXPECT_TRUE(holds({run.data(), size}, newer.get()));

  // Once it is let go, the file is read again.
  cache.unpin(3, newer.get());
  cache.clear();
  EXPECT_TRUE(holds(cache.peek(3).bytes(), stored3));
  cache.read_run(3, 1, {run.data(), size});
  EXPECT_TRUE(holds({run.data(), size}, stored3));
}

}  // namespace
}  // namespace jet_test
