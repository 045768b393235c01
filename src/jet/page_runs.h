// Reading many pages of a file at once: consecutive pages with one read
// each, and a long list of pages split between threads, each reading its
// part through a cache of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "jet/database.h"

namespace jet::page_runs {

inline constexpr uint32_t kRunPages = 64;
// A list this long is read by several threads; below it one is faster.
inline constexpr size_t kThreadedFromPages = 1024;
// Up to eight: reading a table's pages copies them out of the system's
// cache, which more threads do faster on a machine with the cores, each
// holding little (a run's buffer and its own small cache).
inline constexpr unsigned kMaxThreads = 8;
// Each thread's own cache, for the pages its part leads to beyond the list.
inline constexpr size_t kWorkerCachePages = 256;

// Hands each of the pages (ascending within runs) to `visit`, decoded,
// consecutive pages read with one read into one reused buffer: a page's
// bytes are good only during its call.
template <typename Visit>
void read_in_runs(PageCache& cache, std::span<const uint32_t> pages, Visit&& visit) {
  const uint32_t size = cache.page_size();
  std::shared_ptr<uint8_t[]> run(new uint8_t[size_t{kRunPages} * size]);
  for (size_t i = 0; i < pages.size();) {
    uint32_t n = 1;
    while (n < kRunPages && i + n < pages.size() && pages[i + n] == pages[i] + n) ++n;
    cache.read_run(pages[i], n, std::span<uint8_t>(run.get(), size_t{n} * size));
    for (uint32_t k = 0; k < n; ++k)
      visit(Page(std::shared_ptr<const uint8_t[]>(run, run.get() + size_t{k} * size), size, pages[i] + k));
    i += n;
  }
}

// Runs `work(k)` for each part k of `parts`: parts 1 and on on threads of
// their own, part 0 and any part whose thread cannot be started on the
// calling thread. The first error is rethrown once every part is done.
template <typename Work>
void run_parts(size_t parts, Work&& work) {
  std::vector<std::exception_ptr> errors(parts);
  auto run = [&](size_t k) {
    try {
      work(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  std::vector<std::thread> started;
  for (size_t k = 1; k < parts; ++k) {
    try {
      started.emplace_back(run, k);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (parts > 0) run(0);
  for (size_t k = 1 + started.size(); k < parts; ++k) run(k);
  for (std::thread& t : started) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

// Runs `work(part, cache, pages)` over consecutive parts of the pages: one
// part on the calling thread through the database's cache for a small
// table, else up to kMaxThreads threads with caches of their own. The first error
// is rethrown once every thread is done.
template <typename Work>
void in_parts(Database& db, std::span<const uint32_t> pages, size_t parts, Work&& work) {
  if (parts <= 1) {
    work(size_t{0}, db.cache(), pages);
    return;
  }
  std::vector<std::unique_ptr<PageCache>> caches;
  for (size_t k = 0; k < parts; ++k)
    caches.push_back(std::make_unique<PageCache>(db.file(), db.header(), kWorkerCachePages));
  run_parts(parts, [&](size_t k) {
    size_t first = pages.size() * k / parts, end = pages.size() * (k + 1) / parts;
    work(k, *caches[k], pages.subspan(first, end - first));
  });
}

inline size_t parts_for(size_t pages, unsigned max_threads = kMaxThreads) {
  if (pages < kThreadedFromPages) return 1;
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, max_threads);
}

}  // namespace jet::page_runs
