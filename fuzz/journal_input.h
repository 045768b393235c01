// The input of the journal fuzz target, shared with the program that writes
// its seeds: which database lies in the folder, the bytes of the journal
// beside it, changes to the database's bytes, and what to do with them.
//
//   byte 0     flags (below)
//   byte 1     which database (its low six bits, modulo the number there
//              are); bit 7: the file carries a pending-write mark naming the
//              journal with the journal's salt; bit 6: the file system keeps
//              no attributes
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
#include "jet/journal_format.h"

namespace fuzz {

enum Flag : uint8_t {
  kSealRecords = 1 << 0,    // recompute each record's checksum with the header's salt
  kMatchFile = 1 << 1,      // set the header's file size and identity to the database's
  kMatchPages = 1 << 2,     // set each record's new content to what the file holds now
  kTemporary = 1 << 3,      // leave a copy of the journal under the temporary name as well
  kReadOnlyFile = 1 << 4,   // the database cannot be opened for writing
  kEmptyAfter = 1 << 5,     // after a read-write open, empty a table (journaled, small batches)
  kSealHeader = 1 << 6,     // recompute the header's checksum (after the changes above)
  kCrashPlayback = 1 << 7,  // also crash a read-write open at that step, then open again
};

constexpr uint8_t kMarked = 1 << 7, kNoAttributes = 1 << 6, kDatabaseBits = 0x3F;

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

// Makes parts of a journal in this program's layout (jet/journal_format.h)
// right, as the flags ask: records framed by their size field are walked;
// each record's new content may be set to the file's page (kMatchPages), its
// checksum and each batch's trailer (count, first offset, fold) recomputed
// (kSealRecords), the header's size and identity set (kMatchFile) and its
// checksum recomputed (kSealHeader). What cannot be framed is kept as it is.
inline void make_consistent(std::vector<uint8_t>& journal, uint8_t flags, std::span<const uint8_t> file) {
  namespace jf = jet::journal_format;
  if (journal.size() < jf::kHeaderSize) return;
  uint32_t page_size = load32(journal.data() + 8);
  uint64_t salt = load64(journal.data() + 32);
  bool pages_known = page_size == 0x800 || page_size == 0x1000;
  if (flags & kMatchFile) {
    store64(journal.data() + 16, file.size());
    if (file.size() >= page_size && pages_known) store64(journal.data() + 24, jet::journal_hash(file.first(page_size)));
  }
  if ((flags & (kSealRecords | kMatchPages)) && pages_known) {
    std::vector<uint8_t> out(journal.begin(), journal.begin() + jf::kHeaderSize);
    size_t at = jf::kHeaderSize, batch_start = out.size();
    uint64_t fold = 0;
    uint32_t count = 0, batch = 0;
    while (journal.size() - at >= jf::kHeadSize) {
      uint32_t kind = load32(journal.data() + at), number = load32(journal.data() + at + 4);
      uint32_t size = load32(journal.data() + at + 8);
      if (size < jf::kHeadSize + 8 || size % 8 != 0 || journal.size() - at < size) break;
      std::span<const uint8_t> record(journal.data() + at, size);
      at += size;
      size_t start = out.size();
      bool matched = (flags & kMatchPages) && uint64_t{number} * page_size + page_size <= file.size();
      std::span<const uint8_t> page = matched ? file.subspan(uint64_t{number} * page_size, page_size) : file;
      if (kind == jf::kTrailer && (flags & kSealRecords)) {
        jf::encode_trailer(out, salt, batch, count, batch_start, fold);
      } else if (kind == jf::kFull && matched && size >= jf::kHeadSize + page_size + 8) {
        jf::encode_full(out, salt, number, record.subspan(jf::kHeadSize, page_size), page);
      } else if (kind == jf::kUpdate && matched) {
        jf::encode_update(out, salt, number, page);
      } else {
        out.insert(out.end(), record.begin(), record.end());
        if ((flags & kSealRecords) && kind != jf::kTrailer)
          store64(out.data() + out.size() - 8, jet::journal_hash({out.data() + start, size - 8u}, salt));
      }
      if (kind == jf::kTrailer) {
        ++batch;
        count = 0;
        fold = 0;
        batch_start = out.size();
      } else {
        fold = jf::fold(fold, load64(out.data() + out.size() - 8), salt);
        ++count;
      }
    }
    out.insert(out.end(), journal.begin() + static_cast<long>(at), journal.end());
    journal = std::move(out);
  }
  if (flags & kSealHeader) store64(journal.data() + 40, jet::journal_hash({journal.data(), 40}));
}

// The pending-write mark a write of `journal` leaves on the file, as
// jet/journal_mark.cpp writes it.
inline std::string mark_for(const std::vector<uint8_t>& journal, const std::string& journal_path) {
  if (journal.size() < 40) return "1 W 0000000000000000 " + journal_path;
  char salt[17];
  std::snprintf(salt, sizeof salt, "%016llx", static_cast<unsigned long long>(load64(journal.data() + 32)));
  return std::string("1 W ") + salt + " " + journal_path;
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
