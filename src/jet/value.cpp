#include "jet/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace jet {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

constexpr int64_t kDaysFrom1970To1899_12_30 = -25569;
// Far beyond any date Jet accepts, but keeps the arithmetic defined.
constexpr double kMaxDays = 1e8;

}  // namespace

DateTimeParts date_time_parts(double days) {
  if (!std::isfinite(days) || std::fabs(days) > kMaxDays) days = 0;
  double whole = std::trunc(days);
  int64_t day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  DateTimeParts p{};
  civil_from_days(day + kDaysFrom1970To1899_12_30, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

std::string format_date_time(double days) {
  DateTimeParts p = date_time_parts(days);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

std::string format_currency(int64_t v) {
  bool negative = v < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude / 10000),
                static_cast<unsigned long long>(magnitude % 10000));
  return buf;
}

std::string format_numeric(std::string_view stored, uint8_t scale) {
  if (stored.size() < 17) return "";
  unsigned __int128 magnitude = 0;
  for (int word = 0; word < 4; ++word) {
    uint32_t w;
    std::memcpy(&w, stored.data() + 1 + 4 * word, 4);
    magnitude = (magnitude << 32) | w;
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (scale > 38) scale = 38;
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
  bool negative = static_cast<uint8_t>(stored[0]) & 0x80;
  return negative ? "-" + digits : digits;
}

std::string format_guid(std::string_view b) {
  if (b.size() < 16) return "";
  auto u = [&](int i) { return static_cast<unsigned>(static_cast<uint8_t>(b[i])); };
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", u(3), u(2),
                u(1), u(0), u(5), u(4), u(7), u(6), u(8), u(9), u(10), u(11), u(12), u(13), u(14), u(15));
  return buf;
}

std::string format_single(float v) {
  // General notation keeps only the shortest digits; plain notation would
  // spell a large single's exact binary value ("-8540981760" for -8.540982e9).
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  return std::string(buf, r.ptr);
}

std::string format_double(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  return std::string(buf, r.ptr);
}

}  // namespace jet
