#include "jet/index_key.h"

#include <algorithm>

namespace jet {
namespace {

constexpr uint8_t kPresent = 0x7F;
constexpr uint8_t kNull = 0x00;

// The stored little-endian bytes, most significant first.
void append_reversed(std::span<const uint8_t> stored, std::string& out) {
  for (size_t i = stored.size(); i-- > 0;) out.push_back(static_cast<char>(stored[i]));
}

// Two's complement integers sort as unsigned ones once the sign bit flips.
void append_signed(std::span<const uint8_t> stored, std::string& out) {
  size_t at = out.size();
  append_reversed(stored, out);
  out[at] = static_cast<char>(out[at] ^ 0x80);
}

// IEEE numbers: a positive one flips its sign bit, a negative one every bit.
void append_ieee(std::span<const uint8_t> stored, std::string& out) {
  size_t at = out.size();
  append_reversed(stored, out);
  bool negative = static_cast<uint8_t>(out[at]) & 0x80;
  for (size_t i = at; i < out.size(); ++i)
    out[i] = static_cast<char>(negative ? ~out[i] : (i == at ? out[i] ^ 0x80 : out[i]));
}

// Bytes in groups of eight, each padded with zeros and followed by 9 when
// more follow, else by the count of bytes the last group holds.
void append_grouped(std::span<const uint8_t> stored, std::string& out) {
  for (size_t at = 0; at < stored.size() || at == 0; at += 8) {
    size_t take = std::min<size_t>(8, stored.size() - at);
    for (size_t i = 0; i < 8; ++i) out.push_back(static_cast<char>(i < take ? stored[at + i] : 0));
    out.push_back(static_cast<char>(at + 8 < stored.size() ? 9 : take));
    if (stored.empty()) break;
  }
}

// A GUID sorts as it is written out: its first three fields big-endian.
void append_guid_key(std::span<const uint8_t> stored, std::string& out) {
  if (stored.size() != 16) return append_grouped(stored, out);
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = stored[order[i]];
  append_grouped(bytes, out);
}

}  // namespace

bool index_key_computable(const Column& c) {
  switch (c.type()) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLong:
    case ColumnType::kCurrency:
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kBigInt:
    case ColumnType::kGuid: return true;
    default: return false;
  }
}

void append_index_key(RowCursor& row, const TableDef& def, size_t position, bool ascending, std::string& out) {
  const Column& c = def.columns.at(position);
  const size_t at = out.size();
  std::span<const uint8_t> stored;
  if (c.type() == ColumnType::kBoolean) {
    out.push_back(static_cast<char>(kPresent));
    out.push_back(static_cast<char>(row.value(position).boolean ? 0x00 : 0xFF));
  } else if (!row.stored_bytes(position, stored)) {
    out.push_back(static_cast<char>(kNull));
  } else {
    out.push_back(static_cast<char>(kPresent));
    switch (c.type()) {
      case ColumnType::kByte: append_reversed(stored, out); break;
      case ColumnType::kSingle:
      case ColumnType::kDouble:
      case ColumnType::kDateTime: append_ieee(stored, out); break;
      case ColumnType::kGuid: append_guid_key(stored, out); break;
      default: append_signed(stored, out); break;
    }
  }
  if (ascending) return;
  for (size_t i = at; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
  // A descending GUID keeps the markers that say a further group follows
  // (seen in Access files); only its last group's length is inverted.
  if (c.type() == ColumnType::kGuid && out.size() - at > 10)
    for (size_t i = at + 9; i + 1 < out.size(); i += 9) out[i] = 9;
}

}  // namespace jet
