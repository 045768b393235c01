// The bytes of a rollback journal, shared by its writer, its playback and the
// fuzz target that forges journals.
//
//   header   magic "JETJRNL4", page size u32, reserved u32, file size u64,
//            identity u64 (hash of page 0), salt u64, checksum u64: 48 bytes
//   batches  each a run of records closed by a trailer
//
// Every record starts with kind u32, number u32 (a page's, or a batch's for
// a trailer), size u32 (the whole record, a multiple of 8) and a reserved
// u32, and ends with a checksum of everything before it, seeded with the
// salt so that records of another journal never pass:
//   kFull     a page's original, then its new content squeezed
//   kUpdate   a newer content of a page journaled in an earlier batch, squeezed
//   kTrailer  the batch's record count u32, reserved u32, the offset of its
//             first record u64 and the fold of its records' checksums u64
// New content is squeezed as runs of 8-byte words: zero words u16, literal
// words u16, the literal words; a wiped page takes a few bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace jet::journal_format {

constexpr char kMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '4'};
constexpr size_t kMagicStem = 7;  // the last byte of the magic is the format's version
constexpr size_t kHeaderSize = 48;
constexpr size_t kHeadSize = 16;
constexpr size_t kTrailerSize = 48;
enum Kind : uint32_t { kFull = 1, kUpdate = 2, kTrailer = 3 };

struct Header {
  uint32_t page_size = 0;
  uint64_t file_size = 0, identity = 0, salt = 0;
};

std::vector<uint8_t> encode_header(const Header& h);

// Largest record a page of `page_size` bytes can give.
size_t max_record_size(uint32_t page_size);

// Appends a record; returns its checksum, for the batch's fold.
uint64_t encode_full(std::vector<uint8_t>& out, uint64_t salt, uint32_t number, std::span<const uint8_t> original,
                     std::span<const uint8_t> updated);
uint64_t encode_update(std::vector<uint8_t>& out, uint64_t salt, uint32_t number, std::span<const uint8_t> updated);
void encode_trailer(std::vector<uint8_t>& out, uint64_t salt, uint32_t batch, uint32_t count, uint64_t start,
                    uint64_t fold);
// The batch's fold after one more record.
uint64_t fold(uint64_t fold, uint64_t checksum, uint64_t salt);

void squeeze(std::vector<uint8_t>& out, std::span<const uint8_t> page);
// Fills `page` from squeezed bytes followed by at most 7 zero bytes of
// padding; false when they do not make exactly one page.
bool unsqueeze(std::span<const uint8_t> in, std::span<uint8_t> page);

}  // namespace jet::journal_format
