/*
 * Collects sorted runs of packed keys through add_run and take, puts them in one ascending order
 * in finish, and then finds keys in search, which relies on that order.
 */
#include "jet/scan_keys.h"

#include <algorithm>
#include <iterator>

namespace jet {

void ScanKeys::add_run(std::vector<PackedKey> run) {
  // finish and search call front() and back() on the runs, so an empty one must not get in.
  if (run.empty()) return;
  if (!std::is_sorted(run.begin(), run.end())) std::sort(run.begin(), run.end());
  run.erase(std::unique(run.begin(), run.end()), run.end());
  runs_.push_back(std::move(run));
}

void ScanKeys::take(ScanKeys&& other) {
  for (std::vector<PackedKey>& run : other.runs_) runs_.push_back(std::move(run));
  other.clear();
}

void ScanKeys::finish() {
  bool in_order = true;
  // Equal ends count as out of order: {1,4} and {4,9} are merged into {1,4,9}, which keeps each
  // key once.
  for (size_t k = 1; k < runs_.size(); ++k) in_order = in_order && runs_[k - 1].back() < runs_[k].front();
  if (in_order) return;
  std::vector<PackedKey> all;
  all.reserve(size());
  for (std::vector<PackedKey>& run : runs_) {
    const auto middle = static_cast<std::ptrdiff_t>(all.size());
    all.insert(all.end(), run.begin(), run.end());
    std::vector<PackedKey>().swap(run);
    std::inplace_merge(all.begin(), all.begin() + middle, all.end());
  }
  all.erase(std::unique(all.begin(), all.end()), all.end());
  runs_.clear();
  runs_.push_back(std::move(all));
}

bool ScanKeys::search(PackedKey key, Hint& hint) const {
  // The run that may hold it: the first that does not end below it.
  size_t k = 0;
  while (k < runs_.size() && runs_[k].back() < key) ++k;
  if (k == runs_.size()) return false;
  const std::vector<PackedKey>& run = runs_[k];
  auto it = std::lower_bound(run.begin(), run.end(), key);
  // A miss moves the hint too, to the first greater key, so the next key in order starts from
  // there.
  hint = Hint{k, static_cast<size_t>(it - run.begin())};
  return it != run.end() && *it == key;
}

size_t ScanKeys::size() const {
  size_t n = 0;
  for (const std::vector<PackedKey>& run : runs_) n += run.size();
  return n;
}

}  // namespace jet
