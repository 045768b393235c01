// Wiping freed pages on a real file: the pages given read as zeros, the
// others keep their bytes, a run that ends the file is cut off. A list of
// 64 MB or more has the system's cached pages dropped on several threads
// first; the file must come out the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "jet/env.h"
#include "jet/page_file.h"
#include "jet/wipe.h"
#include "scratch_dir.h"

namespace {

constexpr uint32_t kPage = 4096;

std::vector<uint8_t> page_of(uint32_t n) {
  std::vector<uint8_t> bytes(kPage);
  for (uint32_t i = 0; i < kPage; ++i) bytes[i] = static_cast<uint8_t>(n * 7 + i % 251 + 1);
  return bytes;
}

struct WipeCase {
  const char* name;
  uint32_t pages;                // the file's length in pages
  std::vector<uint32_t> marked;  // pages written with their own bytes
  std::vector<uint32_t> wiped;   // the pages handed to the wipe (ascending)
  uint32_t pages_after;          // the file's length after it
};

std::vector<uint32_t> range(uint32_t first, uint32_t end) {
  std::vector<uint32_t> out;
  for (uint32_t p = first; p < end; ++p) out.push_back(p);
  return out;
}

std::vector<uint32_t> joined(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WipePages, GivenPagesReadAsZerosOthersKeepTheirBytesAndTheEndIsCut) {
  // 20,480 pages are 80 MB; the file is sparse but for the pages written.
  const WipeCase cases[] = {
      {"short list, holes between kept pages", 64, {0, 1, 5, 6, 40, 63}, joined(range(5, 7), {40}), 64},
      {"short list ending the file", 64, {0, 3, 60, 62, 63}, joined({3}, range(60, 64)), 60},
      {"long list, threaded, holes only", 20480, {0, 1, 100, 9000, 9001, 20000, 20479},
       joined(range(100, 9001), range(9002, 20000)), 20480},
      {"long list, threaded, a run ending the file", 20480, {0, 2, 3, 12000, 20479},
       joined(range(3, 12000), range(12001, 20480)), 12001},
  };
  for (const WipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    std::string path = (dir.path() / "wipe.mdb").string();
    {
      auto file = jet::Env::posix().create(path);
      for (uint32_t p : c.marked) file->write(uint64_t{p} * kPage, page_of(p));
      file->truncate(uint64_t{c.pages} * kPage);
      if (c.marked.back() != c.pages - 1) file->write(uint64_t{c.pages - 1} * kPage, std::vector<uint8_t>(kPage));
      file->sync();
    }
    {
      auto file = jet::Env::posix().open(path, jet::OpenMode::kReadWrite);
      std::vector<uint8_t> warm(kPage);
      for (uint32_t p = 0; p < c.pages; p += 16) file->read(uint64_t{p} * kPage, warm);  // cached, to be dropped
      jet::wipe_pages(*file, kPage, c.wiped);
    }
    ASSERT_EQ(std::filesystem::file_size(path), uint64_t{c.pages_after} * kPage);
    auto file = jet::Env::posix().open(path, jet::OpenMode::kReadOnly);
    std::vector<uint8_t> got(kPage);
    for (uint32_t p : c.marked) {
      if (p >= c.pages_after) continue;
      file->read(uint64_t{p} * kPage, got);
      bool wiped = std::binary_search(c.wiped.begin(), c.wiped.end(), p);
      if (wiped)
        EXPECT_EQ(got, std::vector<uint8_t>(kPage)) << "page " << p << " was given but keeps bytes";
      else
        EXPECT_EQ(got, page_of(p)) << "page " << p << " was not given but changed";
    }
  }
}

}  // namespace
