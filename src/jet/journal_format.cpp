#include "jet/journal_format.h"

#include <cstring>

#include "jet/journal.h"

namespace jet {

uint64_t journal_hash(std::span<const uint8_t> bytes, uint64_t seed) {
  // A multiply-xorshift over 8-byte words, run in four independent lanes
  // (word i goes to lane i mod 4) that are folded together at the end: each
  // lane mixes as strongly as one serial chain, and the processor overlaps
  // the four multiplies, so every page of a large write can be hashed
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

namespace journal_format {
namespace {

// Grows the buffer and copies into it: GCC 12's -Warray-bounds misreads an
// insert of a small array at -O2 and above.
template <typename T>
void put(std::vector<uint8_t>& out, T v) {
  size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

size_t begin_record(std::vector<uint8_t>& out, uint32_t kind, uint32_t number) {
  size_t start = out.size();
  put<uint32_t>(out, kind);
  put<uint32_t>(out, number);
  put<uint32_t>(out, 0);  // the size, set by end_record()
  put<uint32_t>(out, 0);
  return start;
}

uint64_t end_record(std::vector<uint8_t>& out, size_t start, uint64_t salt) {
  while ((out.size() - start) % 8 != 0) out.push_back(0);
  uint32_t size = static_cast<uint32_t>(out.size() - start + 8);
  std::memcpy(out.data() + start + 8, &size, 4);
  uint64_t checksum = journal_hash({out.data() + start, out.size() - start}, salt);
  put<uint64_t>(out, checksum);
  return checksum;
}

}  // namespace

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

size_t max_record_size(uint32_t page_size) {
  // Worst squeeze: a run header for every second word, plus every word.
  return kHeadSize + page_size + (page_size / 16 + 1) * 4 + page_size + 8 + 8;
}

uint64_t encode_full(std::vector<uint8_t>& out, uint64_t salt, uint32_t number, std::span<const uint8_t> original,
                     std::span<const uint8_t> updated) {
  size_t start = begin_record(out, kFull, number);
  out.insert(out.end(), original.begin(), original.end());
  squeeze(out, updated);
  return end_record(out, start, salt);
}

uint64_t encode_update(std::vector<uint8_t>& out, uint64_t salt, uint32_t number, std::span<const uint8_t> updated) {
  size_t start = begin_record(out, kUpdate, number);
  squeeze(out, updated);
  return end_record(out, start, salt);
}

void encode_trailer(std::vector<uint8_t>& out, uint64_t salt, uint32_t batch, uint32_t count, uint64_t start,
                    uint64_t batch_fold) {
  size_t at = begin_record(out, kTrailer, batch);
  put<uint32_t>(out, count);
  put<uint32_t>(out, 0);
  put<uint64_t>(out, start);
  put<uint64_t>(out, batch_fold);
  end_record(out, at, salt);
}

uint64_t fold(uint64_t batch_fold, uint64_t checksum, uint64_t salt) {
  uint64_t pair[2] = {batch_fold, checksum};
  return journal_hash({reinterpret_cast<const uint8_t*>(pair), sizeof pair}, salt);
}

void squeeze(std::vector<uint8_t>& out, std::span<const uint8_t> page) {
  const uint8_t* p = page.data();
  size_t words = page.size() / 8;
  auto zero = [p](size_t w) {
    uint64_t v;
    std::memcpy(&v, p + 8 * w, 8);
    return v == 0;
  };
  for (size_t w = 0; w < words;) {
    size_t literal = w;
    while (literal < words && zero(literal)) ++literal;
    size_t end = literal;
    while (end < words && !zero(end)) ++end;
    put<uint16_t>(out, static_cast<uint16_t>(literal - w));
    put<uint16_t>(out, static_cast<uint16_t>(end - literal));
    out.insert(out.end(), p + 8 * literal, p + 8 * end);
    w = end;
  }
}

bool unsqueeze(std::span<const uint8_t> in, std::span<uint8_t> page) {
  size_t words = page.size() / 8, w = 0, at = 0;
  while (w < words) {
    if (in.size() - at < 4) return false;
    uint16_t zeros, literal;
    std::memcpy(&zeros, in.data() + at, 2);
    std::memcpy(&literal, in.data() + at + 2, 2);
    at += 4;
    if (zeros + literal == 0 || size_t{zeros} + literal > words - w || in.size() - at < size_t{literal} * 8) return false;
    std::memset(page.data() + 8 * w, 0, size_t{zeros} * 8);
    std::memcpy(page.data() + 8 * (w + zeros), in.data() + at, size_t{literal} * 8);
    at += size_t{literal} * 8;
    w += size_t{zeros} + literal;
  }
  if (in.size() - at >= 8) return false;
  for (; at < in.size(); ++at)
    if (in[at] != 0) return false;
  return true;
}

}  // namespace journal_format
}  // namespace jet
