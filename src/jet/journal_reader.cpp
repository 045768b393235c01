/*
 * Takes a journal apart record by record and decides how far it can be relied on. The constructor
 * checks the header, whose page size and salt every later read depends on. scan() then walks the
 * batches and sets where the complete ones end; seek() and next() replay records against that
 * limit, so scan() has to come first for damage in them to be reported. All of them go through
 * read_record(), which overwrites the same buffers each time, so the contents seen through
 * original() and updated() last until the next read.
 */
#include "jet/journal_reader.h"

#include <algorithm>
#include <cstring>

#include "jet/journal.h"

namespace jet {

using namespace journal_format;

namespace {

// Copies the bytes rather than casting the pointer, since `at` need not be aligned for T.
template <typename T>
T get(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

Error damaged_journal(const std::string& path, const std::string& why) {
  return Error(err::kDamaged, "The journal " + path + " left by an interrupted write is damaged (" + why +
                                  "); neither it nor the database was changed. Restore the database from a copy.")
      .set_other(path);
}

JournalReader::JournalReader(PageFile& file, std::string path) : file_(file), path_(std::move(path)) {
  size_ = file.size();
  if (size_ < kHeaderSize) throw damaged_journal(path_, "too short for its header");
  uint8_t b[kHeaderSize];
  file.read(0, b);
  // Tested before the whole magic, so that a journal of another format version gets its own
  // message instead of being called foreign.
  if (std::memcmp(b, kMagic, kMagicStem) == 0 && b[kMagicStem] != kMagic[kMagicStem])
    throw Error(err::kDamaged, "The journal " + path_ + " was left by an interrupted write of another version of "
                               "this program, whose journal format this one does not read; neither it nor the "
                               "database was changed. Open the file with the version that wrote the journal to "
                               "restore it, or restore the database from a copy.")
        .set_other(path_);
  if (std::memcmp(b, kMagic, 8) != 0) throw damaged_journal(path_, "not a journal of this program");
  // This checksum takes no salt: the salt is itself among the 40 bytes covered and is not known to
  // be good until they pass.
  if (get<uint64_t>(b + kHeaderSize - 8) != journal_hash({b, kHeaderSize - 8}))
    throw damaged_journal(path_, "header checksum mismatch");
  header_.page_size = get<uint32_t>(b + 8);
  header_.file_size = get<uint64_t>(b + 16);
  header_.identity = get<uint64_t>(b + 24);
  header_.salt = get<uint64_t>(b + 32);
  if (header_.page_size != 0x800 && header_.page_size != 0x1000) throw damaged_journal(path_, "unknown page size");
  if (header_.file_size < header_.page_size) throw damaged_journal(path_, "impossible file size");
  // Room for the largest record up front: read_record() refuses a larger size, so it can read into
  // this buffer without growing it.
  record_.resize(max_record_size(header_.page_size));
  updated_.resize(header_.page_size);
  complete_end_ = kHeaderSize;
}

// Reads the head first, because the size it gives must be checked before the rest is read. `at`
// must not exceed size_, or the unsigned subtraction would wrap.
JournalReader::Read JournalReader::read_record(uint64_t at) {
  if (size_ - at < kHeadSize) return Read::kLost;
  file_.read(at, {record_.data(), kHeadSize});
  kind_ = get<uint32_t>(record_.data());
  number_ = get<uint32_t>(record_.data() + 4);
  record_size_ = get<uint32_t>(record_.data() + 8);
  // The 4 is one run's two word counts, the 8 the checksum. With 4096-byte pages a full record
  // needs at least 16 + 4096 + 4 + 8 = 4124 bytes, so 4128 once rounded to a multiple of 8.
  size_t least = kind_ == kFull ? kHeadSize + page_size() + 4 + 8 : kind_ == kUpdate ? kHeadSize + 4 + 8 : kTrailerSize;
  size_t most = kind_ == kTrailer ? kTrailerSize : max_record_size(page_size());
  if ((kind_ != kFull && kind_ != kUpdate && kind_ != kTrailer) || record_size_ < least || record_size_ > most ||
      record_size_ % 8 != 0 || size_ - at < record_size_)
    return Read::kLost;
  file_.read(at, {record_.data(), record_size_});
  checksum_ = get<uint64_t>(record_.data() + record_size_ - 8);
  if (checksum_ != journal_hash({record_.data(), record_size_ - 8u}, header_.salt)) return Read::kBad;
  if (kind_ == kTrailer) return Read::kGood;
  size_t from = kHeadSize + (kind_ == kFull ? page_size() : 0);
  if (!unsqueeze({record_.data() + from, record_size_ - 8 - from}, updated_)) return Read::kBad;
  return Read::kGood;
}

void JournalReader::scan() {
  uint64_t at = kHeaderSize;
  for (uint32_t batch = 0;; ++batch) {
    uint64_t start = at, batch_fold = 0;
    uint32_t count = 0;
    bool bad = false, closed = false;
    // A bad record still has a usable size, so the walk steps over it to look for the trailer,
    // which decides whether this is damage or an unfinished batch.
    for (Read r; !closed && (r = read_record(at)) != Read::kLost; at += record_size_) {
      if (kind_ == kTrailer && r == Read::kBad) break;  // a damaged trailer closes nothing
      if (kind_ == kTrailer) {
        const uint8_t* t = record_.data() + kHeadSize;
        // `bad` is tested too, since a failed record adds nothing to the count or the fold.
        if (number_ != batch || get<uint64_t>(t + 8) != start || get<uint32_t>(t) != count ||
            get<uint64_t>(t + 16) != batch_fold || bad)
          throw damaged_journal(path_, "batch " + std::to_string(batch) + " is not whole");
        closed = true;
      } else if (r == Read::kGood) {
        batch_fold = fold(batch_fold, checksum_, header_.salt);
        ++count;
      } else {
        bad = true;
      }
    }
    if (closed) {
      complete_end_ = at;
      continue;
    }
    // The first batch is synced before the journal gets its name: it is
    // always whole. A later one may be unfinished, unless a trailer further
    // on shows that it was closed and then damaged.
    if (batch == 0 && size_ > kHeaderSize) throw damaged_journal(path_, "its first batch is not whole");
    if (batch == 0) throw damaged_journal(path_, "it holds no batch");
    if (trailer_after(start, batch)) throw damaged_journal(path_, "batch " + std::to_string(batch) + " is not whole");
    // Drops the unfinished batch from the complete range, back to its first record and not to
    // where reading stopped.
    complete_end_ = start;
    return;
  }
}

bool JournalReader::trailer_after(uint64_t from, uint32_t batch) {
  // Records are multiples of 8 bytes from the header on, so a trailer can
  // only start at such an offset; its salted checksum tells it from data.
  constexpr uint64_t kChunk = uint64_t{1} << 20;
  std::vector<uint8_t> chunk;
  for (uint64_t base = from; base + kTrailerSize <= size_; base += kChunk) {
    // Chunks overlap by one trailer's length, so a trailer that starts just before a 1 MiB
    // boundary is still seen whole; one starting on the boundary is left to the next chunk.
    uint64_t n = std::min<uint64_t>(kChunk + kTrailerSize, size_ - base);
    chunk.resize(n);
    file_.read(base, chunk);
    for (uint64_t off = 0; off < kChunk && off + kTrailerSize <= n; off += 8) {
      const uint8_t* t = chunk.data() + off;
      // The cheap fields go first, so that few offsets need hashing. A lower batch number proves
      // nothing about this batch or a later one.
      if (get<uint32_t>(t) != kTrailer || get<uint32_t>(t + 8) != kTrailerSize || get<uint32_t>(t + 4) < batch)
        continue;
      if (get<uint64_t>(t + kTrailerSize - 8) == journal_hash({t, kTrailerSize - 8}, header_.salt)) return true;
    }
  }
  return false;
}

void JournalReader::seek(uint64_t from, uint64_t to) {
  // `from` must be the start of a record, as the walk finds each one from the size of the one
  // before.
  at_ = from;
  end_ = std::min(to, size_);
}

bool JournalReader::next() {
  while (at_ < end_) {
    Read r = read_record(at_);
    if (r == Read::kLost) {
      // Inside the complete batches scan() has already framed every record, so a lost one means
      // the file changed since. Beyond them it is just the end of what can be read.
      if (at_ < complete_end_) throw damaged_journal(path_, "it changed while it was read");
      return false;
    }
    at_ += record_size_;
    // at_ is already past the record here, hence <=: a record ending exactly at complete_end_ is
    // still in a complete batch. A bad one further on is skipped.
    if (r == Read::kBad && at_ <= complete_end_) throw damaged_journal(path_, "it changed while it was read");
    if (r == Read::kGood && kind_ != kTrailer) return true;
  }
  return false;
}

}  // namespace jet
