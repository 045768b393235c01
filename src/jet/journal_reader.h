// Reads a journal back after a crash, one record at a time (never more than
// one page in memory), and tells its complete batches from an unfinished
// last one.
//
// A batch is complete when its trailer is there and holds: the batch's
// number, the offset of its first record, its record count and the fold of
// its records' checksums. Any damage inside a complete batch is an error,
// and so is a trailer found further on after a batch that did not close
// (records lost or damaged in the middle). Without a trailer anywhere after
// it, the last batch is unfinished: a crash stopped the write before its
// sync, so its pages were never written, and only its readable records are
// given (the playback checks that their pages still hold their originals).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet/journal_format.h"
#include "jet/page_file.h"

namespace jet {

Error damaged_journal(const std::string& path, const std::string& why);

class JournalReader {
 public:
  // Reads and checks the header.
  JournalReader(PageFile& file, std::string path);

  const journal_format::Header& header() const { return header_; }
  // Checks every batch as described above; throws when one is damaged.
  void scan();
  // Where the complete batches end and the unfinished one, if any, begins.
  uint64_t complete_end() const { return complete_end_; }
  uint64_t size() const { return size_; }

  // Walks the records (not the trailers) between the two offsets.
  void seek(uint64_t from, uint64_t to);
  bool next();

  uint32_t kind() const { return kind_; }
  uint32_t number() const { return number_; }
  std::span<const uint8_t> original() const { return {record_.data() + journal_format::kHeadSize, page_size()}; }
  // The new content the record names, unsqueezed.
  std::span<const uint8_t> updated() const { return updated_; }

 private:
  enum class Read { kGood, kBad, kLost };
  // Reads the record at `at` into record_; kBad: framed but failing its
  // checksum or its squeeze; kLost: no record can be framed there.
  Read read_record(uint64_t at);
  bool trailer_after(uint64_t from, uint32_t batch);
  uint32_t page_size() const { return header_.page_size; }

  PageFile& file_;
  std::string path_;
  journal_format::Header header_;
  uint64_t size_ = 0, complete_end_ = 0;
  uint64_t at_ = 0, end_ = 0;
  std::vector<uint8_t> record_, updated_;
  uint32_t kind_ = 0, number_ = 0, record_size_ = 0;
  uint64_t checksum_ = 0;
};

}  // namespace jet
