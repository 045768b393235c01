// The key values a threaded table scan kept, for looking rows of another
// table up among them. Each thread's part gives an ascending run; runs that
// follow one another in key order (a table stored in key order, the rule)
// are kept as they are, so nothing is copied or merged once the threads are
// done; runs that interleave are merged into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jet {

// The stored bytes of a row's key columns, packed in column order (at most
// eight bytes in all: only fixed-size columns are packed).
using PackedKey = uint64_t;

class ScanKeys {
 public:
  // Where the last key looked for was found, so that keys looked for in
  // order are found without a search.
  struct Hint {
    size_t run = 0, at = 0;
  };

  // Adds a run, sorted in place and each key once; an empty one adds nothing.
  void add_run(std::vector<PackedKey> run);
  // Adds the runs of `other`, after those held.
  void take(ScanKeys&& other);
  // Makes the keys one ascending sequence: when a run does not begin above
  // where the one before it ends, all are merged into one run.
  void finish();

  // Whether `key` is one of them; inline, as a scan asks it of every row.
  bool holds(PackedKey key, Hint& hint) const {
    if (hint.run < runs_.size()) {
      const std::vector<PackedKey>& run = runs_[hint.run];
      for (size_t i = hint.at; i < run.size() && i < hint.at + 2; ++i)
        if (run[i] == key) return hint.at = i, true;
    }
    return search(key, hint);
  }
  size_t size() const;
  bool empty() const { return runs_.empty(); }
  void clear() { std::vector<std::vector<PackedKey>>().swap(runs_); }
  const std::vector<std::vector<PackedKey>>& runs() const { return runs_; }

 private:
  // holds() for a key not next to the last one found.
  bool search(PackedKey key, Hint& hint) const;

  std::vector<std::vector<PackedKey>> runs_;
};

}  // namespace jet
