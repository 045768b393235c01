// A journal is played back whole or refused: damage inside a batch that was
// complete (bit flips, cuts, dropped records, zeroed sectors) is refused with
// the file and the journal unchanged; only damage confined to an unfinished
// last batch, whose pages never reached the file, is ignored. And pages torn
// at any byte are restored.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "corpus.h"
#include "crash_points.h"
#include "dump.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/journal.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "jk-relations.mdb";
constexpr const char* kTable = "Bölgeler";
constexpr size_t kBatchPages = 2;

std::string dump_text(const fs::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  return out.str();
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Where the journal's records lie, as its writer laid them out.
struct Record {
  size_t at, size;
  bool trailer;
};
struct Layout {
  std::vector<std::vector<Record>> batches;  // each ends with its trailer
};

Layout layout_of(const std::vector<uint8_t>& journal) {
  Layout out;
  out.batches.emplace_back();
  for (size_t at = 48; at + 16 <= journal.size();) {
    uint32_t kind = u32(journal, at), size = u32(journal, at + 8);
    if (size == 0 || at + size > journal.size()) break;
    out.batches.back().push_back({at, size, kind == 3});
    at += size;
    if (kind == 3) out.batches.emplace_back();
  }
  if (out.batches.back().empty()) out.batches.pop_back();
  return out;
}

using Damage = std::function<void(std::vector<uint8_t>& journal, const Layout& layout)>;

const Record& record(const Layout& l, int batch, int index) {
  const auto& b = l.batches.at(batch < 0 ? l.batches.size() + batch : batch);
  return b.at(index < 0 ? b.size() + index : index);
}

Damage flip(int batch, int index) {
  return [=](std::vector<uint8_t>& j, const Layout& l) {
    const Record& r = record(l, batch, index);
    j.at(r.at + r.size / 2 + 3) ^= 0x10;
  };
}
// Cuts the journal inside the batch's last record.
Damage cut(int batch) {
  return [=](std::vector<uint8_t>& j, const Layout& l) { j.resize(record(l, batch, -1).at - 100); };
}
Damage drop(int batch, int index) {
  return [=](std::vector<uint8_t>& j, const Layout& l) {
    const Record& r = record(l, batch, index);
    j.erase(j.begin() + static_cast<long>(r.at), j.begin() + static_cast<long>(r.at + r.size));
  };
}
// Zeroes the 512-byte sector that holds the checksum of the batch's first record.
Damage zero_sector(int batch) {
  return [=](std::vector<uint8_t>& j, const Layout& l) {
    const Record& r = record(l, batch, 0);
    size_t from = (r.at + r.size - 8) / 512 * 512;
    std::fill(j.begin() + static_cast<long>(from), j.begin() + static_cast<long>(std::min(from + 512, j.size())), 0);
  };
}
Damage zero_trailer(int batch) {
  return [=](std::vector<uint8_t>& j, const Layout& l) {
    const Record& r = record(l, batch, -1);
    std::fill(j.begin() + static_cast<long>(r.at), j.begin() + static_cast<long>(r.at + r.size), 0);
  };
}

struct Case {
  const char* name;
  // The crash came just after the last batch's pages were written, or at its
  // journal's sync (its pages never written).
  bool last_batch_written;
  Damage damage;
  bool ignored;  // confined to an unfinished last batch: the open restores the file
};

// Batches are counted from 0; -1 is the last one, -2 the one before.
const Case kCases[] = {
    {"FlipInFirstBatch", true, flip(0, 0), false},
    {"FlipInMiddleBatch", true, flip(1, 1), false},
    {"FlipInLastBatch", true, flip(-1, 0), false},
    {"FlipInLastTrailer", true, flip(-1, -1), false},
    {"CutInFirstBatch", true, cut(0), false},
    {"CutInMiddleBatch", true, cut(1), false},
    {"CutInLastBatch", true, cut(-1), false},
    {"DroppedRecordOfFirstBatch", true, drop(0, 0), false},
    {"DroppedRecordOfLastBatch", true, drop(-1, 0), false},
    {"DroppedTrailerOfMiddleBatch", true, drop(1, -1), false},
    {"DroppedTrailerOfLastBatch", true, drop(-1, -1), false},
    {"ZeroedSectorInFirstBatch", true, zero_sector(0), false},
    {"ZeroedSectorInLastBatch", true, zero_sector(-1), false},
    {"ZeroedTrailerOfMiddleBatch", true, zero_trailer(1), false},
    {"ZeroedTrailerOfLastBatch", true, zero_trailer(-1), false},
    {"FlipBeforeAnUnfinishedBatch", false, flip(0, 1), false},
    {"CutBeforeAnUnfinishedBatch", false, cut(-2), false},
    // Its trailer is there: the batch is whole, so damage inside is refused.
    {"FlipInRecordOfBatchNotSynced", false, flip(-1, 0), false},
    {"CutInUnfinishedBatch", false, cut(-1), true},
    {"FlipInUnfinishedTrailer", false, flip(-1, -1), true},
    {"DroppedTrailerOfUnfinishedBatch", false, drop(-1, -1), true},
    {"ZeroedTrailerOfUnfinishedBatch", false, zero_trailer(-1), true},
};

class DamagedJournal : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedJournal, IsRefusedUnlessConfinedToAnUnfinishedLastBatch) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = dir.path() / kFile;
  writable_copy(corpus_dir() / kFile, file);
  std::string before = dump_text(file);
  std::string journal = jet::journal_path(file.string());

  std::vector<Step> steps = steps_of_emptying(file, kTable, kBatchPages);
  int syncs = 0;
  while (nth_step(steps, "sync", "-journal.tmp", syncs)) ++syncs;
  ASSERT_GE(syncs, 3) << "too few batches to damage";
  // Dies at the file's sync at commit (every batch written), or at the last
  // batch's journal sync (its pages never written).
  // The last batch's journal is written in two steps (records, trailer)
  // before its sync; dying at the first, the batch before is the last one.
  int last_sync = nth_step(steps, "sync", "-journal.tmp", syncs - 1);
  int step = GetParam().last_batch_written ? last_sync - 2 : last_sync;
  ASSERT_EQ(steps.at(static_cast<size_t>(step - 1)).operation, GetParam().last_batch_written ? "write" : "sync");
  ASSERT_TRUE(die_while_emptying(file, kTable, step, kBatchPages));

  std::vector<uint8_t> bytes = read_bytes(journal);
  Layout layout = layout_of(bytes);
  ASSERT_EQ(layout.batches.size(), static_cast<size_t>(GetParam().last_batch_written ? syncs - 1 : syncs));
  if (GetParam().last_batch_written) {
    ASSERT_GE(layout.batches.back().size(), 3u) << "the last batch should hold two records and its trailer";
  }
  GetParam().damage(bytes, layout);
  write_bytes(journal, bytes);
  auto file_bytes = read_bytes(file);
  if (GetParam().ignored) {
    EXPECT_EQ(dump_text(file), before);
    EXPECT_FALSE(fs::exists(journal));
    return;
  }
  try {
    dump_text(file);
    ADD_FAILURE() << "a damaged journal was played back, or ignored";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(file), file_bytes);
  EXPECT_EQ(read_bytes(journal), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedJournal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A tear that old-or-new per sector cannot explain: inside a sector, between
// two bytes the emptying changes, so the sector holds some new bytes and
// some old. `run` counts the emptying's writes to the file (one a run of
// consecutive changed pages, in page order); `keep` is counted from the
// start of that write.
struct Tear {
  int run;
  size_t keep;
};

std::vector<Tear> tears_inside_changed_sectors(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  constexpr size_t kPage = 4096;
  auto changed = [&](size_t page) {
    return page + kPage <= before.size() &&
           !std::equal(before.begin() + page, before.begin() + page + kPage, after.begin() + page);
  };
  std::vector<Tear> out;
  int run = -1;
  size_t first = 0;
  for (size_t page = 0; page + kPage <= before.size() && out.size() < 10; page += kPage) {
    if (!changed(page)) continue;
    if (page == 0 || !changed(page - kPage)) {
      ++run;
      first = page;
    }
    for (size_t sector = page; sector < page + kPage; sector += 512) {
      std::vector<size_t> diffs;
      for (size_t i = sector; i < sector + 512; ++i)
        if (before.at(i) != after.at(i)) diffs.push_back(i - first);
      if (diffs.size() < 2) continue;
      out.push_back({run, diffs.front() + 1});
      out.push_back({run, diffs[diffs.size() / 2]});
    }
  }
  return out;
}

// A crash while a run of pages is written, the device tearing the write at
// any byte: the torn page is restored from the journal.
TEST(TornWrite, PageTornAtAnyByteIsRestored) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path file = dir.path() / kFile;
  auto fresh = [&] {
    writable_copy(corpus_dir() / kFile, file);
  };
  fresh();
  std::string before = dump_text(file);
  std::vector<Step> steps = steps_of_emptying(file, kTable);
  ASSERT_TRUE(die_while_emptying(file, kTable, 0));
  std::vector<Tear> tears = tears_inside_changed_sectors(read_bytes(corpus_dir() / kFile), read_bytes(file));
  ASSERT_GE(tears.size(), 4u);
  for (Tear tear : tears) {
    fresh();
    int step = nth_step(steps, "write", kFile, tear.run);
    ASSERT_GT(step, 0) << "run " << tear.run;
    ASSERT_TRUE(die_while_emptying(file, kTable, step, jet::Transaction::kBatchPages, [&](FaultyEnv& env) {
      env.set_tearing(true, [keep = tear.keep](size_t) { return keep; });
    }));
    try {
      EXPECT_EQ(dump_text(file), before) << "run " << tear.run << " torn at byte " << tear.keep;
    } catch (const jet::Error& e) {
      ADD_FAILURE() << "run " << tear.run << " torn at byte " << tear.keep << ": " << e.description();
    }
    EXPECT_FALSE(fs::exists(jet::journal_path(file.string())));
  }
}

}  // namespace
}  // namespace jet_test
