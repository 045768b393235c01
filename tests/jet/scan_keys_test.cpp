// The keys a threaded scan keeps are looked up as they lie in the threads'
// runs; whatever the runs (in order, interleaved, repeating a key, unsorted
// within, empty), each key is found exactly when some run holds it, looked up
// in any order, as a sorted set of all of them says.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "jet/scan_keys.h"

namespace jet_test {
namespace {

using jet::PackedKey;

struct Layout {
  const char* name;
  std::vector<std::vector<PackedKey>> runs;
};

const Layout kLayouts[] = {
    {"InOrder", {{1, 2, 3}, {5, 6}, {9}}},
    {"Interleaved", {{1, 5, 9}, {2, 6}, {3, 4, 10}}},
    {"LastRunFirst", {{5, 6, 7}, {1, 2}}},
    {"RepeatedAcrossRuns", {{1, 2, 3}, {3, 4}, {2, 8}}},
    {"UnsortedWithin", {{9, 1, 5, 5}, {11}}},
    {"EmptyRuns", {{}, {4}, {}, {7, 8}}},
    {"Touching", {{1, 2}, {2, 3}}},
    {"Extremes", {{0}, {std::numeric_limits<PackedKey>::max()}}},
    {"None", {{}, {}}},
};

TEST(ScanKeys, HoldsExactlyTheKeysOfItsRunsLookedUpInAnyOrder) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    jet::ScanKeys keys;
    std::set<PackedKey> all;
    for (const std::vector<PackedKey>& run : layout.runs) {
      all.insert(run.begin(), run.end());
      jet::ScanKeys part;
      part.add_run(run);
      keys.take(std::move(part));
    }
    keys.finish();
    EXPECT_EQ(keys.size(), all.size());
    // One ascending sequence, each key once, whatever the runs were.
    std::vector<PackedKey> flat;
    for (const std::vector<PackedKey>& run : keys.runs()) flat.insert(flat.end(), run.begin(), run.end());
    EXPECT_EQ(flat, std::vector<PackedKey>(all.begin(), all.end()));

    std::vector<PackedKey> probes{std::numeric_limits<PackedKey>::max(), std::numeric_limits<PackedKey>::max() - 1};
    for (PackedKey k = 0; k <= 12; ++k) probes.push_back(k);
    std::vector<PackedKey> down(probes.rbegin(), probes.rend());
    std::vector<PackedKey> mixed;
    for (size_t i = 0; i < probes.size(); ++i) mixed.push_back(probes[(i * 7) % probes.size()]);
    for (const std::vector<PackedKey>* order : {&probes, &down, &mixed}) {
      jet::ScanKeys::Hint hint;
      for (PackedKey k : *order) {
        EXPECT_EQ(keys.holds(k, hint), all.count(k) == 1) << "key " << k;
        jet::ScanKeys::Hint fresh;
        EXPECT_EQ(keys.holds(k, fresh), all.count(k) == 1) << "key " << k << ", fresh hint";
      }
    }
  }
}

}  // namespace
}  // namespace jet_test
