#include "jet/wipe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "jet/error.h"
#include "jet/free_pages.h"
#include "jet/header.h"
#include "jet/journal.h"
#include "jet/journal_mark.h"
#include "jet/page_cache.h"
#include "jet/page_runs.h"

namespace jet {
namespace {

constexpr char kMagic[8] = {'J', 'E', 'T', 'W', 'I', 'P', 'E', '1'};
constexpr size_t kZeroChunk = size_t{1} << 20;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Runs of consecutive pages: (first, count).
std::vector<std::pair<uint32_t, uint32_t>> runs_of(const std::vector<uint32_t>& pages) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t p : pages) {
    if (!runs.empty() && runs.back().first + runs.back().second == p)
      ++runs.back().second;
    else
      runs.emplace_back(p, 1);
  }
  return runs;
}

std::vector<uint8_t> encode(const WipeList& list) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  put32(out, list.page_size);
  put32(out, static_cast<uint32_t>(list.checks.size()));
  for (auto [page, hash] : list.checks) {
    put32(out, page);
    put64(out, hash);
  }
  auto runs = runs_of(list.pages);
  put32(out, static_cast<uint32_t>(runs.size()));
  for (auto [first, count] : runs) {
    put32(out, first);
    put32(out, count);
  }
  put64(out, journal_hash(out));
  return out;
}

// Reads fields in order; any field past the end makes the list invalid.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool u32(uint32_t& v) { return take(v); }
  bool u64(uint64_t& v) { return take(v); }
  size_t at() const { return at_; }

 private:
  template <typename T>
  bool take(T& v) {
    if (bytes_.size() - at_ < sizeof(T)) return false;
    v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= T{bytes_[at_ + i]} << (8 * i);
    at_ += sizeof(T);
    return true;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 8;
};

// The list as written; nullopt when it is cut short, damaged or not a list.
std::optional<WipeList> decode(std::span<const uint8_t> bytes, uint32_t page_count) {
  if (bytes.size() < 8 + 8 || std::memcmp(bytes.data(), kMagic, 8) != 0) return std::nullopt;
  Reader in(bytes);
  WipeList list;
  uint32_t checks = 0, runs = 0;
  if (!in.u32(list.page_size) || !in.u32(checks) || checks > bytes.size() / 12) return std::nullopt;
  for (uint32_t i = 0; i < checks; ++i) {
    std::pair<uint32_t, uint64_t> c;
    if (!in.u32(c.first) || !in.u64(c.second)) return std::nullopt;
    list.checks.push_back(c);
  }
  if (!in.u32(runs) || runs > bytes.size() / 8) return std::nullopt;
  for (uint32_t i = 0; i < runs; ++i) {
    uint32_t first = 0, count = 0;
    if (!in.u32(first) || !in.u32(count)) return std::nullopt;
    // Pages 0 and 1 are never freed; pages past the end were cut off already.
    for (uint64_t p = std::max<uint32_t>(first, 2); p < uint64_t{first} + count && p < page_count; ++p)
      list.pages.push_back(static_cast<uint32_t>(p));
  }
  size_t body = in.at();
  uint64_t sum = 0;
  if (!in.u64(sum) || in.at() != bytes.size() || sum != journal_hash(bytes.first(body))) return std::nullopt;
  if (!std::is_sorted(list.pages.begin(), list.pages.end())) return std::nullopt;
  return list;
}

void write_zeros(PageFile& file, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(length, kZeroChunk)));
  for (uint64_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), length - done));
    file.write(offset + done, std::span<const uint8_t>(zeros.data(), n));
    done += n;
  }
}

uint64_t stored_hash(PageFile& file, uint32_t page, uint32_t page_size) {
  std::vector<uint8_t> bytes(page_size);
  file.read(uint64_t{page} * page_size, bytes);
  return journal_hash(bytes);
}

// Whether the file still holds what the list's write committed: the pages
// it checks unchanged, and every page to wipe marked free.
bool still_committed(PageFile& file, const WipeList& list) {
  std::vector<uint8_t> page0(0x800);
  if (file.size() < page0.size()) return false;
  file.read(0, page0);
  Header header = parse_header(page0, file.name());
  if (header.format->page_size != list.page_size) return false;
  for (auto [page, hash] : list.checks)
    if (uint64_t{page} >= file.size() / list.page_size || stored_hash(file, page, list.page_size) != hash) return false;
  PageCache cache(file, header);
  auto read = [&](uint32_t n) { return cache.page(n); };
  for (uint32_t page : list.pages)
    if (!page_marked_free(read, cache.format(), page)) return false;
  return true;
}

// Whether the write that listed the pages may still be undone: its journal
// is there, or the file's mark says it was being written (a mark saying it
// was complete does not keep its pages from being wiped).
bool write_unfinished(Env& env, const std::string& database_path) {
  std::string real = env.real_path(database_path);
  if (env.exists(journal_path(real))) return true;
  MarkLookup lookup = read_mark(env, real);
  return lookup.mark && lookup.mark->state == PendingMark::State::kWriting;
}

}  // namespace

std::string wipe_list_path(const std::string& database_path) { return database_path + "-wipe"; }

void write_wipe_list(Env& env, const std::string& database_path, const WipeList& list) {
  std::string path = wipe_list_path(env.real_path(database_path));
  if (env.exists(path)) env.remove(path);
  std::vector<uint8_t> bytes = encode(list);
  try {
    auto file = env.create(path);
    file->write(0, bytes);
    file->sync();
    file.reset();
    env.sync_directory_of(path);
  } catch (...) {
    // The write rolls back; a list left behind is dropped by the next open.
    try {
      if (env.exists(path)) env.remove(path);
    } catch (...) {
    }
    throw;
  }
}

namespace {

// Drops the system's cached copies of the runs' pages, split between
// threads. A hole or a cut drops them too, but on one thread and under the
// file's lock, which for hundreds of megabytes of cached pages takes most of
// the wipe; dropped beforehand, the hole only gives the blocks back. A run
// list this short is left to the hole.
void release_cached_runs(PageFile& file, uint32_t page_size, const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  constexpr uint64_t kThreadedFromBytes = uint64_t{64} << 20;
  uint64_t total = 0;
  for (auto [first, n] : runs) total += uint64_t{n} * page_size;
  if (total < kThreadedFromBytes) return;
  const size_t parts = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, page_runs::kMaxThreads);
  // Part k takes the bytes from total*k/parts to total*(k+1)/parts, cut at
  // run boundaries or inside a run.
  page_runs::run_parts(parts, [&](size_t k) {
    uint64_t from = total * k / parts, to = total * (k + 1) / parts, at = 0;
    for (auto [first, n] : runs) {
      uint64_t length = uint64_t{n} * page_size, begin = std::max(at, from), end = std::min(at + length, to);
      if (begin < end) file.release_cached(uint64_t{first} * page_size + (begin - at), end - begin);
      at += length;
      if (at >= to) break;
    }
  });
}

}  // namespace

void wipe_pages(PageFile& file, uint32_t page_size, const std::vector<uint32_t>& pages) {
  uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(file.size() / page_size, UINT32_MAX));
  auto runs = runs_of(pages);
  release_cached_runs(file, page_size, runs);
  // The pages that end the file are cut off rather than zeroed, where the
  // file can be shortened.
  uint32_t end = count;
  for (auto it = runs.rbegin(); it != runs.rend() && it->first + it->second >= end && it->first < end; ++it)
    end = it->first;
  if (end < count && !file.truncate(uint64_t{end} * page_size)) end = count;
  for (auto [first, n] : runs) {
    if (first >= end) break;
    uint64_t offset = uint64_t{first} * page_size;
    uint64_t length = uint64_t{std::min(n, end - first)} * page_size;
    if (!file.punch_hole(offset, length)) write_zeros(file, offset, length);
  }
  file.sync();
}

void remove_wipe_list(Env& env, const std::string& database_path) {
  // Not made durable: a list that comes back after a crash finds its pages
  // wiped already, and the next open wipes them again and removes it.
  env.remove(wipe_list_path(env.real_path(database_path)));
}

void finish_interrupted_wipe(Env& env, const std::string& database_path, bool rolled_back) {
  // Named, as the journal is, after the file's real path, whatever name it was opened by.
  std::string path = wipe_list_path(env.real_path(database_path));
  // A journal still there belongs to a write not finished or not undone yet.
  if (!env.exists(path) || write_unfinished(env, database_path)) return;
  std::unique_ptr<PageFile> db;
  try {
    db = env.open(database_path, OpenMode::kReadWrite);
  } catch (const Error&) {
    return;  // a read-only file or folder: a later open for writing finishes it
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  try {
    while (!db->lock_exclusive()) {
      if (std::chrono::steady_clock::now() >= deadline || !env.exists(path)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } catch (const Error&) {
    return;  // a file system without locks: no one can tell whether a writer is at work
  }
  struct Unlock {
    PageFile& f;
    ~Unlock() { f.unlock(); }
  } unlock{*db};
  db->version();  // the size as it is now, under the lock
  if (write_unfinished(env, database_path)) return;
  auto file = env.open_journal(path);
  if (!file) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(file->size(), uint64_t{64} << 20)));
  if (!bytes.empty()) file->read(0, bytes);
  file.reset();
  // A list cut short or damaged was never made durable, so its write did not
  // commit: it is dropped.
  // Read once for the page size (no page taken), then for the pages that lie
  // within the file, so a list naming absurd runs costs nothing.
  auto list = decode(bytes, 0);
  if (list && list->page_size != 0) list = decode(bytes, static_cast<uint32_t>(std::min<uint64_t>(db->size() / list->page_size, UINT32_MAX)));
  bool committed = false;
  try {
    committed = list && list->page_size != 0 && !rolled_back && still_committed(*db, *list);
  } catch (const Error&) {
    return;  // a file that does not read as a database is left as it is, list and all
  }
  // A wipe that fails (a read or write error) leaves the list for the next
  // open; the file itself is whole either way.
  try {
    if (committed) wipe_pages(*db, list->page_size, list->pages);
    remove_wipe_list(env, database_path);
  } catch (const Error&) {
  }
}

}  // namespace jet
