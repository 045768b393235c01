// The input of the journal fuzz target, shared with the program that writes
// its seeds: which database lies in the folder, the bytes of the journal
// beside it, changes to the database's bytes, and what to do with them.
//
//   byte 0     flags (below)
//   byte 1     which database (modulo the number there are)
//   byte 2     the step at which an emptying after the open (or the playback)
//              crashes, in its low six bits (0: none); the table to empty above them
//   bytes 3-6  length of the journal, little-endian (cut to what is there)
//   journal
//   patches    (offset u32, length u16, bytes) until the input ends
//
// A mutated journal almost never passes its checksums, so the flags can have
// the target make parts of it right before it is used: that way the checks
// behind the checksums (page numbers, sizes, the match with the file) and
// the playback itself get fuzzed too.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fixture_sets.h"
#include "jet/journal.h"

namespace fuzz {

enum Flag : uint8_t {
  kSealRecords = 1 << 0,    // recompute each record's checksum with the header's salt
  kMatchFile = 1 << 1,      // set the header's file size and identity to the database's
  kMatchSectors = 1 << 2,   // set each record's new-sector hashes to what the file holds now
  kTemporary = 1 << 3,      // leave a copy of the journal under the temporary name as well
  kReadOnlyFile = 1 << 4,   // the database cannot be opened for writing
  kEmptyAfter = 1 << 5,     // after a read-write open, empty a table (journaled, small batches)
  kSealHeader = 1 << 6,     // recompute the header's checksum (after the changes above)
  kCrashPlayback = 1 << 7,  // also crash a read-write open at that step, then open again
};

struct Patch {
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct JournalCase {
  uint8_t flags = 0, database = 0, crash_step = 0;
  std::vector<uint8_t> journal;
  std::vector<Patch> patches;
};

inline uint32_t load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t load64(const uint8_t* p) { return uint64_t{load32(p)} | uint64_t{load32(p + 4)} << 32; }
inline void store64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline JournalCase decode_case(const uint8_t* data, size_t size) {
  JournalCase c;
  if (size < 7) return c;
  c.flags = data[0];
  c.database = data[1];
  c.crash_step = data[2];
  size_t length = load32(data + 3), at = 7;
  if (length > size - at) length = size - at;
  c.journal.assign(data + at, data + at + length);
  at += length;
  while (size - at >= 6) {
    Patch p;
    p.offset = load32(data + at);
    size_t n = size_t{data[at + 4]} | size_t{data[at + 5]} << 8;
    at += 6;
    if (n > size - at) n = size - at;
    p.bytes.assign(data + at, data + at + n);
    at += n;
    c.patches.push_back(std::move(p));
  }
  return c;
}

inline std::vector<uint8_t> encode_case(const JournalCase& c) {
  std::vector<uint8_t> out{c.flags, c.database, c.crash_step};
  uint32_t n = static_cast<uint32_t>(c.journal.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), c.journal.begin(), c.journal.end());
  for (const Patch& p : c.patches) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(p.offset >> (8 * i)));
    out.push_back(static_cast<uint8_t>(p.bytes.size()));
    out.push_back(static_cast<uint8_t>(p.bytes.size() >> 8));
    out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  }
  return out;
}

inline void apply_patches(std::vector<uint8_t>& file, const std::vector<Patch>& patches) {
  for (const Patch& p : patches) {
    if (p.offset >= file.size()) continue;
    size_t n = std::min(p.bytes.size(), file.size() - p.offset);
    if (n != 0) std::memcpy(file.data() + p.offset, p.bytes.data(), n);
  }
}

// The journal's layout as this program writes it: a 48-byte header (magic,
// page size, reserved, file size, identity, salt, checksum), then records of
// kind (1: a page's original and its new sectors' hashes, 2: newer hashes
// only), page number, [original], one hash a 512-byte sector, checksum.
inline void make_consistent(std::vector<uint8_t>& journal, uint8_t flags, std::span<const uint8_t> file) {
  constexpr size_t kHeader = 48;
  if (journal.size() < kHeader) return;
  uint32_t page_size = load32(journal.data() + 8);
  uint64_t salt = load64(journal.data() + 32);
  if (flags & kMatchFile) {
    store64(journal.data() + 16, file.size());
    if (file.size() >= page_size && (page_size == 0x800 || page_size == 0x1000))
      store64(journal.data() + 24, jet::journal_hash(file.first(page_size)));
  }
  if ((flags & (kSealRecords | kMatchSectors)) && (page_size == 0x800 || page_size == 0x1000)) {
    size_t at = kHeader, sectors = page_size / 512;
    while (journal.size() - at >= 8) {
      uint32_t kind = load32(journal.data() + at), number = load32(journal.data() + at + 4);
      if (kind != 1 && kind != 2) break;
      size_t hashes = 8 + (kind == 1 ? page_size : 0), n = hashes + 8 * sectors + 8;
      if (journal.size() - at < n) break;
      uint8_t* record = journal.data() + at;
      if ((flags & kMatchSectors) && uint64_t{number} * page_size + page_size <= file.size())
        for (size_t s = 0; s < sectors; ++s)
          store64(record + hashes + 8 * s,
                  jet::journal_hash(file.subspan(uint64_t{number} * page_size + 512 * s, 512)));
      if (flags & kSealRecords) store64(record + n - 8, jet::journal_hash({record, n - 8}, salt));
      at += n;
    }
  }
  if (flags & kSealHeader) store64(journal.data() + 40, jet::journal_hash({journal.data(), 40}));
}

struct NamedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The databases an input can put in the folder: two small built Jet 4 files
// (one with its usage maps on pages of their own) and, when the corpus is
// there, a small Jet 3 file and a Jet 4 file whose pages are RC4-encoded.
// Built once, the same bytes every run.
inline const std::vector<NamedFile>& journal_databases() {
  static const std::vector<NamedFile> files = [] {
    std::vector<NamedFile> out;
    auto dir = std::filesystem::temp_directory_path() / ("mdb-fuzz-journal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 2; ++i) {
      fixture::Database db = fixture::sample_database(1, 3);
      db.reference_maps = i == 1;
      auto path = dir / ("sample" + std::to_string(i) + ".mdb");
      fixture::build(db, path);
      out.push_back({path.filename().string(), read_whole(path)});
    }
    std::filesystem::remove_all(dir);
#ifdef MDB_CORPUS_DIR
    for (const char* name : {"delTestV1997.mdb", "db-enc.mdb"}) {
      std::filesystem::path path = std::filesystem::path(MDB_CORPUS_DIR) / name;
      if (std::filesystem::exists(path)) out.push_back({name, read_whole(path)});
    }
#endif
    return out;
  }();
  return files;
}

}  // namespace fuzz
