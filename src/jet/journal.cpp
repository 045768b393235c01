#include "jet/journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "jet/error.h"

namespace jet {
namespace {

// Header: magic, page size, reserved, file size, identity, salt, checksum.
// The last byte of the magic is the format's version: journals of earlier
// versions hashed differently and are refused by name, never misread.
constexpr char kMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '3'};
constexpr size_t kMagicStem = 7;
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 8 + 8 + 8;
constexpr uint32_t kSector = 512;
// Record kinds: a page's original with the hashes of its new sectors; the
// hashes of a newer version of a page journaled earlier.
constexpr uint32_t kFull = 1, kUpdate = 2;

template <typename T>
void put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}

template <typename T>
T get(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void put_sector_hashes(std::vector<uint8_t>& out, std::span<const uint8_t> page) {
  for (size_t s = 0; s + kSector <= page.size(); s += kSector) put<uint64_t>(out, journal_hash(page.subspan(s, kSector)));
}

// A page's original with the hashes of its new sectors, then the record's
// checksum (salted, so records of another journal never pass).
void encode_full(std::vector<uint8_t>& out, uint64_t salt, uint32_t number, std::span<const uint8_t> original,
                 std::span<const uint8_t> updated) {
  size_t start = out.size();
  put<uint32_t>(out, kFull);
  put<uint32_t>(out, number);
  out.insert(out.end(), original.begin(), original.end());
  put_sector_hashes(out, updated);
  put<uint64_t>(out, journal_hash({out.data() + start, out.size() - start}, salt));
}

// The hashes of a newer version of a page journaled earlier.
void encode_update(std::vector<uint8_t>& out, uint64_t salt, uint32_t number, std::span<const uint8_t> updated) {
  size_t start = out.size();
  put<uint32_t>(out, kUpdate);
  put<uint32_t>(out, number);
  put_sector_hashes(out, updated);
  put<uint64_t>(out, journal_hash({out.data() + start, out.size() - start}, salt));
}

size_t record_size(uint32_t kind, uint32_t page_size) {
  return 8 + (kind == kFull ? page_size : 0) + 8 * (page_size / kSector) + 8;
}

Error damaged_journal(const std::string& path, const std::string& why) {
  return Error(err::kDamaged, "The journal " + path + " left by an interrupted write is damaged (" + why +
                                  "); neither it nor the database was changed. Restore the database from a copy.")
      .set_other(path);
}

Error foreign_journal(const std::string& path, const std::string& database, const std::string& why) {
  return Error(err::kDamaged, "The journal " + path + " does not belong to " + database + " as it is now (" + why +
                                  "), so it was not played back and neither file was changed. If the database was "
                                  "replaced or restored from a copy, move the journal away.")
      .set_other(path);
}

struct Header {
  uint32_t page_size = 0;
  uint64_t file_size = 0, identity = 0, salt = 0;
};

std::vector<uint8_t> encode_header(const Header& h) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  put<uint32_t>(out, h.page_size);
  put<uint32_t>(out, 0);
  put<uint64_t>(out, h.file_size);
  put<uint64_t>(out, h.identity);
  put<uint64_t>(out, h.salt);
  put<uint64_t>(out, journal_hash(out));
  return out;
}

// Reads a journal one record at a time; never more than one page in memory.
class JournalReader {
 public:
  JournalReader(PageFile& file, const std::string& path) : file_(file) {
    size_ = file.size();
    if (size_ < kHeaderSize) throw damaged_journal(path, "too short for its header");
    uint8_t b[kHeaderSize];
    file.read(0, b);
    if (std::memcmp(b, kMagic, kMagicStem) == 0 && b[kMagicStem] != kMagic[kMagicStem])
      throw Error(err::kDamaged, "The journal " + path + " was left by an interrupted write of another version of "
                                 "this program, whose journal format this one does not read; neither it nor the "
                                 "database was changed. Open the file with the version that wrote the journal to "
                                 "restore it, or restore the database from a copy.")
          .set_other(path);
    if (std::memcmp(b, kMagic, 8) != 0) throw damaged_journal(path, "not a journal of this program");
    if (get<uint64_t>(b + kHeaderSize - 8) != journal_hash({b, kHeaderSize - 8}))
      throw damaged_journal(path, "header checksum mismatch");
    header_.page_size = get<uint32_t>(b + 8);
    header_.file_size = get<uint64_t>(b + 16);
    header_.identity = get<uint64_t>(b + 24);
    header_.salt = get<uint64_t>(b + 32);
    if (header_.page_size != 0x800 && header_.page_size != 0x1000) throw damaged_journal(path, "unknown page size");
    if (header_.file_size < header_.page_size)
      throw damaged_journal(path, "impossible file size");
    buffer_.resize(record_size(kFull, header_.page_size));
  }

  const Header& header() const { return header_; }
  void rewind() { at_ = kHeaderSize; }

  // The next intact record, or false at the end of the journal. A record cut
  // short or failing its checksum ends it: it belongs to a batch that was
  // never synced, whose pages were not written.
  bool next() {
    if (size_ - at_ < 8) return false;
    file_.read(at_, {buffer_.data(), 8});
    kind_ = get<uint32_t>(buffer_.data());
    number_ = get<uint32_t>(buffer_.data() + 4);
    if (kind_ != kFull && kind_ != kUpdate) return false;
    size_t n = record_size(kind_, header_.page_size);
    if (size_ - at_ < n) return false;
    file_.read(at_, {buffer_.data(), n});
    if (get<uint64_t>(buffer_.data() + n - 8) != journal_hash({buffer_.data(), n - 8}, header_.salt)) return false;
    at_ += n;
    return true;
  }

  uint32_t kind() const { return kind_; }
  uint32_t number() const { return number_; }
  std::span<const uint8_t> original() const { return {buffer_.data() + 8, header_.page_size}; }
  uint64_t new_hash(uint32_t sector) const {
    size_t base = 8 + (kind_ == kFull ? header_.page_size : 0);
    return get<uint64_t>(buffer_.data() + base + 8 * sector);
  }

 private:
  PageFile& file_;
  Header header_;
  uint64_t size_ = 0, at_ = kHeaderSize;
  std::vector<uint8_t> buffer_;
  uint32_t kind_ = 0, number_ = 0;
};

// Checks that the journal belongs to `db` as it is now; throws otherwise.
void check_belongs(JournalReader& journal, PageFile& db, const std::string& path, const std::string& db_path) {
  const Header& h = journal.header();
  uint64_t size = db.size();
  if (size != h.file_size)
    throw foreign_journal(path, db_path,
                          "the journal is for a file of " + std::to_string(h.file_size) + " bytes, this one has " +
                              std::to_string(size));
  // The format byte of the header page, which a write never changes, gives
  // the database's page size: 2048 bytes for Jet 3, 4096 for Jet 4.
  uint8_t version = 0;
  db.read(0x14, {&version, 1});
  uint32_t db_page_size = version == 0 ? 0x800 : 0x1000;
  if (h.page_size != db_page_size)
    throw foreign_journal(path, db_path,
                          "the journal is for pages of " + std::to_string(h.page_size) + " bytes, this file has pages of " +
                              std::to_string(db_page_size));
  uint32_t pages = static_cast<uint32_t>(h.file_size / h.page_size);
  uint32_t sectors = h.page_size / kSector;

  // Pass 1: page numbers and duplicates.
  std::vector<bool> seen(pages);
  journal.rewind();
  while (journal.next()) {
    uint32_t n = journal.number();
    if (n >= pages) throw foreign_journal(path, db_path, "it names page " + std::to_string(n) + " past the end of the file");
    if (journal.kind() == kFull) {
      if (seen[n]) throw damaged_journal(path, "page " + std::to_string(n) + " is journaled twice");
      seen[n] = true;
    } else if (!seen[n]) {
      throw damaged_journal(path, "page " + std::to_string(n) + " is updated before it is journaled");
    }
  }

  // Pass 2: every sector of every journaled page holds its old content or
  // the new one its record names; the others are looked for among the newer
  // versions of pages that the write changed again in a later batch.
  struct Pending {
    uint32_t page, sector;
    uint64_t hash;
    bool found;
  };
  constexpr size_t kMaxPending = size_t{1} << 20;  // 16 MB; far more than any real write leaves
  std::vector<Pending> pending;
  std::vector<uint8_t> page(h.page_size);
  journal.rewind();
  while (journal.next()) {
    if (journal.kind() != kFull) continue;
    uint32_t n = journal.number();
    db.read(uint64_t{n} * h.page_size, page);
    for (uint32_t s = 0; s < sectors; ++s) {
      std::span<const uint8_t> now(page.data() + s * kSector, kSector);
      if (std::memcmp(now.data(), journal.original().data() + s * kSector, kSector) == 0) continue;
      uint64_t hash = journal_hash(now);
      if (hash == journal.new_hash(s)) continue;
      pending.push_back({n, s, hash, false});
      if (pending.size() > kMaxPending) throw foreign_journal(path, db_path, "too many pages differ from it");
    }
  }
  if (!pending.empty()) {
    // Pass 3: the newer versions.
    std::sort(pending.begin(), pending.end(),
              [](const Pending& a, const Pending& b) { return a.page != b.page ? a.page < b.page : a.sector < b.sector; });
    journal.rewind();
    while (journal.next()) {
      if (journal.kind() != kUpdate) continue;
      auto it = std::lower_bound(pending.begin(), pending.end(), journal.number(),
                                 [](const Pending& p, uint32_t n) { return p.page < n; });
      for (; it != pending.end() && it->page == journal.number(); ++it) it->found |= it->hash == journal.new_hash(it->sector);
    }
    for (const Pending& p : pending)
      if (!p.found)
        throw foreign_journal(path, db_path,
                              "page " + std::to_string(p.page) + " holds neither what it held before the write nor "
                              "what the write was leaving there");
  }

  if (!seen[0]) {
    db.read(0, page);
    if (journal_hash(page) != h.identity) throw foreign_journal(path, db_path, "its first page differs");
  }
}

void write_back(JournalReader& journal, PageFile& db) {
  journal.rewind();
  uint32_t page_size = journal.header().page_size;
  while (journal.next())
    if (journal.kind() == kFull) db.write(uint64_t{journal.number()} * page_size, journal.original());
  db.sync();
}

void remove_durably(Env& env, const std::string& path) {
  env.remove(path);
  env.sync_directory_of(path);
}

uint64_t random_salt() {
  std::random_device device;
  return uint64_t{device()} << 32 ^ device();
}

}  // namespace

uint64_t journal_hash(std::span<const uint8_t> bytes, uint64_t seed) {
  // A multiply-xorshift over 8-byte words, run in four independent lanes
  // (word i goes to lane i mod 4) that are folded together at the end: each
  // lane mixes as strongly as one serial chain, and the processor overlaps
  // the four multiplies, so every page of a large write can be hashed twice
  // without the hash showing in the time. Torn or stray data matching it is
  // far beyond chance.
  constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
  constexpr uint64_t kLaneStep = 0xD6E8FEB86659FD93ull;
  auto mix = [](uint64_t h, uint64_t w) {
    h = (h ^ w) * kMul;
    return h ^ (h >> 29);
  };
  auto word = [](const uint8_t* at) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  const uint8_t* p = bytes.data();
  size_t n = bytes.size(), i = 0;
  uint64_t a = seed ^ 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
  uint64_t b = a + kLaneStep, c = a + 2 * kLaneStep, d = a + 3 * kLaneStep;
  for (; i + 32 <= n; i += 32) {
    a = mix(a, word(p + i));
    b = mix(b, word(p + i + 8));
    c = mix(c, word(p + i + 16));
    d = mix(d, word(p + i + 24));
  }
  uint64_t h = mix(mix(mix(a, b), c), d);
  for (; i + 8 <= n; i += 8) h = mix(h, word(p + i));
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

std::string journal_path(const std::string& database_path) { return database_path + "-journal"; }

JournalWriter::JournalWriter(Env& env, std::string database_path, uint32_t page_size, uint64_t file_size,
                             std::span<const uint8_t> page0)
    : env_(env), database_path_(std::move(database_path)), path_(journal_path(database_path_)), salt_(random_salt()) {
  batch_ = encode_header({page_size, file_size, journal_hash(page0), salt_});
}

JournalWriter::~JournalWriter() = default;

void JournalRecords::reserve(size_t full, size_t updates, uint32_t page_size) {
  bytes_.reserve(bytes_.size() + full * record_size(kFull, page_size) + updates * record_size(kUpdate, page_size));
}

void JournalRecords::add(uint32_t number, std::span<const uint8_t> original, std::span<const uint8_t> updated) {
  encode_full(bytes_, salt_, number, original, updated);
}

void JournalRecords::add_update(uint32_t number, std::span<const uint8_t> updated) {
  encode_update(bytes_, salt_, number, updated);
}

void JournalWriter::add(uint32_t number, std::span<const uint8_t> original, std::span<const uint8_t> updated) {
  encode_full(batch_, salt_, number, original, updated);
  if (batch_.size() >= kWriteChunk) write_out();
}

void JournalWriter::add_update(uint32_t number, std::span<const uint8_t> updated) {
  encode_update(batch_, salt_, number, updated);
  if (batch_.size() >= kWriteChunk) write_out();
}

void JournalWriter::append(const JournalRecords& records) {
  if (!batch_.empty() || !file_) write_out();  // the header goes first
  if (records.bytes_.empty()) return;
  file_->write(written_, records.bytes_);
  written_ += records.bytes_.size();
}

void JournalWriter::write_out() {
  if (!file_) {
    // The temporary name is created exclusively: anything already there (a
    // symlink included) is an error, never followed or truncated. The error
    // names the database and the journal that could not be made beside it.
    try {
      file_ = env_.create(path_ + ".tmp");
    } catch (Error& e) {
      e.set_file(database_path_).set_other(path_ + ".tmp");
      throw;
    }
  }
  if (batch_.empty()) return;
  file_->write(written_, batch_);
  written_ += batch_.size();
  batch_.clear();
}

void JournalWriter::sync() {
  write_out();
  file_->sync();
  // The synced records are read back only after a crash. Giving their cache
  // back lets the next batch reuse that memory instead of taking fresh pages,
  // which makes appending a long journal several times faster.
  file_->release_cached();
  if (!published_) {
    env_.rename(path_ + ".tmp", path_);
    published_ = true;
    env_.sync_directory_of(path_);
  }
}

void JournalWriter::remove() {
  file_.reset();
  try {
    env_.remove(path_);
  } catch (const Error& e) {
    throw Error(e.number(), "The table was emptied, but its journal " + path_ +
                                " could not be removed, so the next open of the file will undo the change: " +
                                e.description());
  }
  try {
    env_.sync_directory_of(path_);
  } catch (const Error& e) {
    throw Error(e.number(), "The table was emptied and its journal removed, but the folder could not be synced: if "
                            "the system stops before it writes the folder, the journal may come back and the next "
                            "open will undo the change. " +
                                e.description());
  }
}

void JournalWriter::discard() noexcept {
  // Only a temporary journal this writer created is its to remove.
  bool created = file_ != nullptr;
  file_.reset();
  if (published_ || !created) return;
  try {
    if (env_.exists(path_ + ".tmp")) env_.remove(path_ + ".tmp");
  } catch (...) {
  }
}

bool play_back_journal(Env& env, const std::string& database_path) {
  std::string path = journal_path(database_path);
  std::string temporary = path + ".tmp";
  bool journal = env.exists(path);
  if (!journal && !env.exists(temporary)) return false;

  std::unique_ptr<PageFile> db;
  try {
    db = env.open(database_path, OpenMode::kReadWrite);
  } catch (const Error& e) {
    if (!journal) return false;  // only a leftover temporary file: the database was never touched
    throw Error(e.number(), "The journal " + path + " left by an interrupted write must be played back before " +
                                database_path + " can be read, but the database cannot be opened for writing: " +
                                e.description());
  }
  // While the lock is held by a writer at work, its journal is live; the
  // lock may also be held for a moment by a reader. Waits a few seconds for
  // either to finish, as reads do, then leaves the journal to its writer.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!db->lock_exclusive()) {
    if (std::chrono::steady_clock::now() >= deadline || (!env.exists(path) && !env.exists(temporary))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  struct Unlock {
    PageFile& f;
    ~Unlock() { f.unlock(); }
  } unlock{*db};

  // Under the lock: a temporary journal never got its name, so its write
  // never touched the database.
  if (env.exists(temporary)) env.remove(temporary);
  // Looked up again: the writer may have finished since.
  auto file = env.open_journal(path);
  if (!file) return false;
  JournalReader reader(*file, path);
  check_belongs(reader, *db, path, database_path);
  try {
    write_back(reader, *db);
  } catch (const Error& e) {
    throw Error(e.number(), "Cannot restore " + database_path + " from the journal " + path +
                                " left by an interrupted write: " + e.description());
  }
  file.reset();
  remove_durably(env, path);
  return true;
}

void roll_back_journal(Env& env, PageFile& database, const std::string& database_path) {
  std::string path = journal_path(database_path);
  auto file = env.open_journal(path);
  if (!file) return;
  JournalReader reader(*file, path);
  write_back(reader, database);
  file.reset();
  remove_durably(env, path);
}

}  // namespace jet
