/*
 * Decodes a stored property map into blocks of named values and looks values up in them. The map
 * is walked chunk by chunk in one pass: a names chunk sets the list in force, and the blocks after
 * it refer to that list by number. Each length is checked against the space around it before the
 * bytes it covers are used.
 */
#include "jet/properties.h"

#include <cstring>

#include "jet/bytes.h"
#include "jet/names.h"
#include "jet/text.h"

namespace jet {
namespace {

constexpr uint16_t kNamesChunk = 0x80;
constexpr uint16_t kObjectBlock = 0x00;
constexpr uint16_t kColumnBlock = 0x01;

std::string text_at(const Bytes& b, size_t at, size_t length) {
  std::string out;
  append_jet4_text(b.slice(at, length, "a property name lies past its map"), out);
  return out;
}

// Each name: u16 length, then the name.
std::vector<std::string> read_names(const Bytes& b, size_t at, size_t end) {
  std::vector<std::string> names;
  while (at < end) {
    const uint16_t length = b.u16(at, "a property name lies past its map");
    // The name must end within its own chunk, not merely within the map, or it would take in the
    // next chunk's bytes.
    if (at + 2 + length > end) damaged(b.page(), "a property name lies past its chunk");
    names.push_back(text_at(b, at + 2, length));
    at += 2 + size_t{length};
  }
  return names;
}

// A block: u32 length of its head, u16 length of its name, the name; then
// records of u16 length, u8 flags, u8 type, u16 name number, u16 value
// length, the value.
PropertyBlock read_block(const Bytes& b, size_t at, size_t end, const std::vector<std::string>& names) {
  PropertyBlock block;
  const uint32_t head = b.u32(at, "a property block is cut off");
  const uint16_t name_length = b.u16(at + 4, "a property block is cut off");
  // The head counts its own 6 bytes and the name, so a 4-byte name needs a head of at least 10;
  // any excess is skipped.
  if (head < 6u + name_length || head > end - at) damaged(b.page(), "a property block's head does not fit");
  block.name = text_at(b, at + 6, name_length);
  for (size_t pos = at + head; pos < end;) {
    const uint16_t length = b.u16(pos, "a property record is cut off");
    // The minimum of 8 keeps a zero length from looping forever and the subtraction below from
    // wrapping.
    if (length < 8 || length > end - pos) damaged(b.page(), "a property record does not fit its block");
    const uint16_t name = b.u16(pos + 4);
    const uint16_t value_length = b.u16(pos + 6);
    // A 12-byte record leaves at most 4 bytes for its value.
    if (name >= names.size() || value_length > length - 8u) damaged(b.page(), "a property record is malformed");
    auto value = b.slice(pos + 8, value_length, "a property value is cut off");
    block.properties.push_back({names[name], b.u8(pos + 3), std::string(value.begin(), value.end())});
    pos += length;
  }
  return block;
}

}  // namespace

std::vector<PropertyBlock> read_properties(std::span<const uint8_t> stored, uint32_t page) {
  std::vector<PropertyBlock> blocks;
  if (stored.size() < 4 || std::memcmp(stored.data(), "MR2\0", 4) != 0) return blocks;
  Bytes b(stored, page);
  std::vector<std::string> names;
  for (size_t at = 4; at < b.size();) {
    const uint32_t length = b.u32(at, "a property chunk is cut off");
    const uint16_t type = b.u16(at + 4, "a property chunk is cut off");
    // A chunk's length includes its 6-byte header.
    if (length < 6 || length > b.size() - at) damaged(page, "a property chunk does not fit its map");
    // A later names chunk replaces the list, and blocks already read keep their copied names.
    if (type == kNamesChunk) names = read_names(b, at + 6, at + length);
    else if (type == kObjectBlock || type == kColumnBlock) blocks.push_back(read_block(b, at + 6, at + length, names));
    at += length;
  }
  return blocks;
}

std::optional<std::string> find_property(const std::vector<PropertyBlock>& blocks, std::string_view block,
                                         std::string_view property) {
  for (const PropertyBlock& b : blocks) {
    // A matching block without the property does not end the search; a later one of the same name
    // may hold it.
    if (!same_name(b.name, block)) continue;
    for (const Property& p : b.properties)
      if (same_name(p.name, property)) return p.value;
  }
  return std::nullopt;
}

}  // namespace jet
