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
constexpr size_t kEngineNameAt = 4;
constexpr size_t kEngineNameRoom = 16;  // 15 characters and a NUL
constexpr size_t kVersionByte = 0x14;
constexpr size_t kEncryptionInfo = 0x299;

size_t masked_length(Version v) { return v == Version::kJet3 ? 126 : 128; }

Error not_a_database(const std::string& name, const std::string& why) {
  return Error(err::kNotADatabase, name + " is not an Access database file (" + why + ").").set_file(name);
}

Error unknown_version(const std::string& name, const std::string& engine, uint8_t byte) {
  return Error(err::kNotADatabase, name + " is not a database of a version this program knows: \"" + engine +
                                       "\" with version byte " + std::to_string(byte) +
                                       " (known: Jet 3 and Jet 4, 0 and 1; ACE 2, 3, 5 and 6).")
      .set_file(name);
}

// The engine name at offset 4, when it is one of the two that files carry.
std::string engine_name_of(std::span<const uint8_t> page0) {
  const char* at = reinterpret_cast<const char*>(page0.data() + kEngineNameAt);
  std::string name(at, strnlen(at, kEngineNameRoom));
  return name;
}

// ACE's Office encryption: page 0 keeps, at 0x299, a u16 length and the
// encryption description, which opens with u16 major and minor versions and
// (for the CryptoAPI forms) u32 flags. Only named here, for the refusal.
std::string office_encryption_kind(std::span<const uint8_t> page0) {
  if (page0.size() < kEncryptionInfo + 10 || load_u16(&page0[kEncryptionInfo]) < 8) return "of an unknown kind";
  const uint16_t major = load_u16(&page0[kEncryptionInfo + 2]);
  const uint16_t minor = load_u16(&page0[kEncryptionInfo + 4]);
  const uint32_t flags = load_u32(&page0[kEncryptionInfo + 6]);
  const std::string version = std::to_string(major) + "." + std::to_string(minor);
  if (major == 4 && minor == 4) return "agile (AES), version " + version;
  if (minor == 2 && major >= 2 && major <= 4)
    return std::string(flags & 0x20 ? "standard (AES)" : "RC4 CryptoAPI") + ", version " + version;
  if (major == 1 && minor == 1) return "RC4, version " + version;
  if (minor == 3 && (major == 3 || major == 4)) return "extensible, version " + version;
  return "of an unknown kind, version " + version;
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
  const std::string engine = engine_name_of(page0);
  if (page0[0] != 0x00 || (engine != "Standard Jet DB" && engine != "Standard ACE DB"))
    throw not_a_database(file_name, "its first page is not a database definition page");
  const Format* format = Format::recognise(engine.c_str(), page0[kVersionByte]);
  if (!format) throw unknown_version(file_name, engine, page0[kVersionByte]);
  std::vector<uint8_t> h(page0.begin(), page0.begin() + 0x800);
  toggle_header_mask(h, format->version);

  Header header;
  header.format = format;
  header.code_page = load_u16(&h[0x3C]);
  const uint32_t key = load_u32(&h[0x3E]);
  if (format->office_encryption()) {
    // Not a page key: any value marks a file encrypted with a password.
    if (key != 0) header.encryption = office_encryption_kind(page0);
    header.has_password = key != 0;
  } else {
    header.encoding_key = key;
  }
  if (format->jet4()) {
    header.sort_order = load_u16(&h[0x6E]);
    header.sort_version = h[0x71];
    if (format->has_password_field()) header.has_password = jet4_has_password(h.data());
  } else {
    header.sort_order = load_u16(&h[0x3A]);
    header.has_password = jet3_has_password(h.data());
  }
  return header;
}

}  // namespace jet
