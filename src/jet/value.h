// One decoded column value. Numbers are held by value; text (as UTF-8) and raw
// bytes are views that stay valid until the cursor that produced them moves.
// The format helpers give the exact, locale-neutral text of each kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/table_def.h"

namespace jet {

enum class ValueKind : uint8_t {
  kNull,
  kBoolean,
  kInteger,   // byte, integer, long, bigint: `integer`
  kCurrency,  // `integer` holds the value in ten-thousandths
  kSingle,    // `real` holds the float widened to double
  kDouble,
  kDateTime,  // `real` holds days since 1899-12-30 as stored
  kText,      // `bytes` is UTF-8
  kBinary,    // binary, OLE and unknown types: `bytes` is raw
  kGuid,      // `bytes` is the 16 stored bytes
  kNumeric,   // `bytes` is the 17 stored bytes; `scale` from the column
              // (a calculated Decimal: from the value)
  kDateTimeExt,  // ACE Date/Time Extended: `bytes` is "YYYY-MM-DDTHH:MM:SS.fffffff"
};

struct Value {
  ValueKind kind = ValueKind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
  uint8_t precision = 0;
  uint8_t scale = 0;

  bool is_null() const { return kind == ValueKind::kNull; }
};

// Calendar parts of a stored date, rounded to the nearest second. Negative
// stored values count whole days back from 1899-12-30 and keep a positive time
// of day (-1.25 is 1899-12-29 06:00).
struct DateTimeParts {
  int year, month, day, hour, minute, second;
};
DateTimeParts date_time_parts(double days);

// "YYYY-MM-DD HH:MM:SS".
std::string format_date_time(double days);
// Exactly four decimals: "-12.3400".
std::string format_currency(int64_t ten_thousandths);
// Exact decimal with the column's scale: "-0.50".
std::string format_numeric(std::string_view stored17, uint8_t scale);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string format_guid(std::string_view stored16);
// The same texts appended to `out`, with no string built on the way.
void append_date_time(std::string& out, double days);
void append_currency(std::string& out, int64_t ten_thousandths);
void append_numeric(std::string& out, std::string_view stored17, uint8_t scale);
void append_guid(std::string& out, std::string_view stored16);
// Shortest decimal that reads back as the same float / double.
std::string format_single(float v);
std::string format_double(double v);
void append_double(std::string& out, double v);
// The same text written at `out`, which has room for kDoubleTextRoom bytes;
// returns its end.
inline constexpr size_t kDoubleTextRoom = 40;
char* write_double(char* out, double v);

}  // namespace jet
