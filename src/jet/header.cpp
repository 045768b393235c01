#include "jet/header.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/rc4.h"

namespace jet {
namespace {

constexpr std::array<uint8_t, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr size_t kMaskStart = 0x18;
constexpr char kEngineName[] = "Standard Jet DB";

size_t masked_length(Version v) { return v == Version::kJet3 ? 126 : 128; }

Error not_a_database(const std::string& name, const char* why) {
  return Error(err::kNotADatabase, name + " is not a Jet 3 or Jet 4 database file (" + why + ").").set_file(name);
}

// Jet 4 stores the password XORed with a mask taken from the creation date, so
// an unprotected file has the repeated mask there, not zeros.
bool jet4_has_password(const uint8_t* h) {
  double created;
  std::memcpy(&created, h + 0x72, 8);
  uint32_t mask = 0;
  if (std::isfinite(created) && std::fabs(created) < 2147483647.0)
    mask = static_cast<uint32_t>(static_cast<int32_t>(created));
  uint8_t m[4];
  std::memcpy(m, &mask, 4);
  for (size_t i = 0; i < 40; ++i)
    if ((h[0x42 + i] ^ m[i % 4]) != 0) return true;
  return false;
}

bool jet3_has_password(const uint8_t* h) {
  for (size_t i = 0; i < 20; ++i)
    if (h[0x42 + i] != 0) return true;
  return false;
}

}  // namespace

void toggle_header_mask(std::span<uint8_t> page0, Version version) {
  size_t length = masked_length(version);
  if (page0.size() < kMaskStart + length) return;
  rc4_apply(kHeaderKey, page0.subspan(kMaskStart, length));
}

void toggle_page_encoding(std::span<uint8_t> page, uint32_t page_number, uint32_t key) {
  uint32_t k = key ^ page_number;
  uint8_t bytes[4];
  std::memcpy(bytes, &k, 4);
  rc4_apply(bytes, page);
}

Header parse_header(std::span<const uint8_t> page0, const std::string& file_name) {
  if (page0.size() < 0x800) throw not_a_database(file_name, "the file is too short");
  if (page0[0] != 0x00 || std::memcmp(page0.data() + 4, kEngineName, sizeof kEngineName) != 0)
    throw not_a_database(file_name, "its first page is not a database definition page");
  Version version;
  switch (page0[0x14]) {
    case 0x00: version = Version::kJet3; break;
    case 0x01: version = Version::kJet4; break;
    default: throw not_a_database(file_name, "it was written by a later version of the engine");
  }
  std::vector<uint8_t> h(page0.begin(), page0.begin() + 0x800);
  toggle_header_mask(h, version);

  Header header;
  header.format = &Format::of(version);
  header.code_page = load_u16(&h[0x3C]);
  header.encoding_key = load_u32(&h[0x3E]);
  if (version == Version::kJet4) {
    header.sort_order = load_u16(&h[0x6E]);
    header.has_password = jet4_has_password(h.data());
  } else {
    header.sort_order = load_u16(&h[0x3A]);
    header.has_password = jet3_has_password(h.data());
  }
  return header;
}

}  // namespace jet
