// The stored forms of values that ACE adds to Jet 4: Date/Time Extended, the
// wrapper around a calculated column's result, and a calculated Decimal.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jet {

inline constexpr size_t kDateTimeExtBytes = 42;
// A calculated result follows 16 zero bytes and its u32 length, and is
// followed by 3 zero bytes.
inline constexpr size_t kCalculatedHead = 20;

// Date/Time Extended: 19 ASCII digits of days since 0001-01-01, ':', 12
// digits of seconds since midnight and 7 of 100-ns units, then ':', '7' and a
// NUL. Writes "YYYY-MM-DDTHH:MM:SS.fffffff" to `out`; false (and `out` left
// as it was) when any digit or separator is wrong or the day or second is out
// of range.
bool format_date_time_ext(std::span<const uint8_t> stored42, std::string& out);

// A calculated Decimal: u16 length, a byte of scale, a byte of sign, then the
// unsigned integer in the largest multiple of 4 bytes that fits (at most 16):
// a leading little-endian 32-bit word when that is not a multiple of 8, then
// little-endian 64-bit words, most significant first. Writes the 17-byte form
// of a stored Decimal (sign byte, four little-endian 32-bit words most
// significant first) to `out` and the value's own scale to `scale`; false
// when it is too short or its scale is over 28.
bool calculated_decimal(std::span<const uint8_t> stored, std::string& out, uint8_t& scale);

// An attachment's FileData: u32 type (0 stored as is, 1 deflated, zlib
// form), u32 length of the content, then the content, which opens with a
// header (u32 length counting itself, u32 1, u32 length of the file's
// extension in characters, the extension) before the file's bytes. Writes the
// file's bytes to `out`; false when a length does not fit, the type is
// unknown or the deflated data is broken or inflates to another length than
// it declares. Inflating never holds more than the declared length, which
// may be no more than deflate can reach from the stored bytes, and takes
// memory only as the data inflates.
bool unwrap_attachment(std::span<const uint8_t> stored, std::string& out);

}  // namespace jet
