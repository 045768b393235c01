#include "jet/journal.h"

#include <cstring>

#include "jet/error.h"

namespace jet {
namespace {

constexpr char kMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8;

uint64_t fnv1a(const uint8_t* data, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

template <typename T>
void put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}

template <typename T>
T get(const std::vector<uint8_t>& in, size_t at) {
  T v;
  std::memcpy(&v, in.data() + at, sizeof v);
  return v;
}

Error damaged_journal(const std::string& path, const char* why) {
  return Error(err::kDamaged, "The journal " + path + " left by an interrupted write is damaged (" + why +
                                  "); the database was not opened. Restore the file from a copy.");
}

}  // namespace

std::string journal_path(const std::string& database_path) { return database_path + "-journal"; }

void write_journal(Env& env, const std::string& database_path, uint32_t page_size, uint64_t file_size,
                   const std::vector<JournalPage>& pages) {
  std::vector<uint8_t> bytes(kMagic, kMagic + 8);
  put<uint32_t>(bytes, page_size);
  put<uint32_t>(bytes, static_cast<uint32_t>(pages.size()));
  put<uint64_t>(bytes, file_size);
  for (const JournalPage& p : pages) {
    put<uint32_t>(bytes, p.number);
    bytes.insert(bytes.end(), p.original.begin(), p.original.end());
  }
  put<uint64_t>(bytes, fnv1a(bytes.data(), bytes.size()));

  std::string path = journal_path(database_path);
  std::string temporary = path + ".tmp";
  try {
    auto file = env.create(temporary);
    file->write(0, bytes);
    file->sync();
    file.reset();
    env.rename(temporary, path);
    env.sync_directory_of(path);
  } catch (...) {
    try {
      env.remove(temporary);
    } catch (...) {
    }
    throw;
  }
}

void remove_journal(Env& env, const std::string& database_path) {
  std::string path = journal_path(database_path);
  env.remove(path);
  env.sync_directory_of(path);
}

bool play_back_journal(Env& env, const std::string& database_path) {
  std::string path = journal_path(database_path);
  if (env.exists(path + ".tmp")) {
    // A journal that never got its final name: the database was not touched.
    try {
      env.remove(path + ".tmp");
    } catch (const Error&) {
    }
  }
  if (!env.exists(path)) return false;

  std::vector<uint8_t> bytes;
  {
    auto file = env.open(path, OpenMode::kReadOnly);
    uint64_t size = file->size();
    if (size < kHeaderSize + 8 || size > (uint64_t{1} << 32)) throw damaged_journal(path, "wrong size");
    bytes.resize(size);
    file->read(0, bytes);
  }
  if (std::memcmp(bytes.data(), kMagic, 8) != 0) throw damaged_journal(path, "not a journal");
  uint32_t page_size = get<uint32_t>(bytes, 8);
  uint32_t count = get<uint32_t>(bytes, 12);
  if ((page_size != 0x800 && page_size != 0x1000) ||
      bytes.size() != kHeaderSize + uint64_t{count} * (4 + page_size) + 8)
    throw damaged_journal(path, "wrong size");
  if (fnv1a(bytes.data(), bytes.size() - 8) != get<uint64_t>(bytes, bytes.size() - 8))
    throw damaged_journal(path, "checksum mismatch");

  try {
    auto db = env.open(database_path, OpenMode::kReadWrite);
    if (!db->lock_exclusive())
      throw Error(err::kLocked, "The file " + database_path + " is locked by another process.");
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i, at += 4 + page_size) {
      uint32_t number = get<uint32_t>(bytes, at);
      db->write(uint64_t{number} * page_size, {bytes.data() + at + 4, page_size});
    }
    db->sync();
    db->unlock();
  } catch (const Error& e) {
    throw Error(e.number(), "Cannot restore " + database_path + " from the journal " + path +
                                " left by an interrupted write: " + e.description());
  }
  remove_journal(env, database_path);
  return true;
}

}  // namespace jet
