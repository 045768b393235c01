#include "jet/value.h"

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace jet {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr sys_days kJetEpoch = sys_days{std::chrono::year{1899} / std::chrono::December / 30};
// Far beyond any date Jet accepts (about 27,000 years either side), but inside
// the calendar's range of years, so the arithmetic stays defined.
constexpr double kMaxDays = 1e7;

// Writes `v` at `p` as printf's "%0*d" would: zero-padded to `width`
// characters, the sign counted among them (at most 21 characters).
char* put_padded(char* p, int64_t v, int width) {
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    --width;
  }
  char digits[20];
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) *p++ = '0';
  std::memcpy(p, digits, static_cast<size_t>(end - digits));
  return p + (end - digits);
}

char* put_two(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

}  // namespace

DateTimeParts date_time_parts(double stored) {
  if (!std::isfinite(stored) || std::fabs(stored) > kMaxDays) stored = 0;
  double whole = std::trunc(stored);
  int64_t day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(stored - whole) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  const std::chrono::year_month_day date{kJetEpoch + days{day}};
  DateTimeParts p{};
  p.year = static_cast<int>(date.year());
  p.month = static_cast<int>(static_cast<unsigned>(date.month()));
  p.day = static_cast<int>(static_cast<unsigned>(date.day()));
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

void append_date_time(std::string& out, double stored) {
  DateTimeParts p = date_time_parts(stored);
  char text[40];
  char* q = put_padded(text, p.year, 4);
  *q++ = '-';
  q = put_two(q, p.month);
  *q++ = '-';
  q = put_two(q, p.day);
  *q++ = ' ';
  q = put_two(q, p.hour);
  *q++ = ':';
  q = put_two(q, p.minute);
  *q++ = ':';
  q = put_two(q, p.second);
  out.append(text, q);
}

std::string format_date_time(double stored) {
  std::string out;
  append_date_time(out, stored);
  return out;
}

void append_currency(std::string& out, int64_t v) {
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char text[32];
  char* p = text;
  if (v < 0) *p++ = '-';
  p = std::to_chars(p, text + sizeof text, magnitude / 10000).ptr;
  *p++ = '.';
  p = put_padded(p, static_cast<int64_t>(magnitude % 10000), 4);
  out.append(text, p);
}

std::string format_currency(int64_t v) {
  std::string out;
  append_currency(out, v);
  return out;
}

void append_numeric(std::string& out, std::string_view stored, uint8_t scale) {
  if (stored.size() < 17) return;
  unsigned __int128 magnitude = 0;
  for (int word = 0; word < 4; ++word) {
    uint32_t w;
    std::memcpy(&w, stored.data() + 1 + 4 * word, 4);
    magnitude = (magnitude << 32) | w;
  }
  // 2^128 has 39 digits; the scale is at most 38, so at most 40 digits with
  // the leading zero. The digits come in chunks of 19, so that only three
  // divisions are 128-bit wide.
  constexpr uint64_t kChunk = 10000000000000000000u;
  char digits[64];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    auto chunk = static_cast<uint64_t>(magnitude % kChunk);
    magnitude /= kChunk;
    char text[20];
    auto length = std::to_chars(text, text + sizeof text, chunk).ptr - text;
    p -= length;
    std::memcpy(p, text, static_cast<size_t>(length));
    if (magnitude != 0)
      for (auto pad = 19 - length; pad > 0; --pad) *--p = '0';
  } while (magnitude != 0);
  if (scale > 38) scale = 38;
  while (end - p <= scale) *--p = '0';
  if (static_cast<uint8_t>(stored[0]) & 0x80) out.push_back('-');
  out.append(p, end - scale);
  if (scale > 0) out.append(1, '.').append(end - scale, end);
}

std::string format_numeric(std::string_view stored, uint8_t scale) {
  std::string out;
  append_numeric(out, stored, scale);
  return out;
}

void append_guid(std::string& out, std::string_view b) {
  if (b.size() < 16) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The first three groups are stored little-endian, the last two as written.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  char text[38];
  char* p = text;
  *p++ = '{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
    auto byte = static_cast<uint8_t>(b[kOrder[i]]);
    *p++ = kHex[byte >> 4];
    *p++ = kHex[byte & 0x0F];
  }
  *p++ = '}';
  out.append(text, p);
}

std::string format_guid(std::string_view b) {
  std::string out;
  append_guid(out, b);
  return out;
}

std::string format_single(float v) {
  // General notation keeps only the shortest digits; plain notation would
  // spell a large single's exact binary value ("-8540981760" for -8.540982e9).
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  return std::string(buf, r.ptr);
}

namespace {

// Writes the decimal digits of `v` at `p` and moves past them.
inline void put_digits(uint64_t v, char*& p, char* end) { p = std::to_chars(p, end, v).ptr; }

// The common doubles of stored amounts: from 1 up to a million, with a
// fraction of at most sixteen binary places (2409.5, 1999.3125). Such a value
// is its own exact decimal; with at most fifteen significant digits no
// shorter decimal reads back as it (two decimals of that many digits lie
// further apart than a double's rounding reaches), so those digits are the
// shortest ones, and below a million the general form writes them without an
// exponent. False for every other value, which goes to the general conversion.
bool put_short_fixed(double v, char*& out) {
  const double a = std::fabs(v);
  if (!(a >= 1.0 && a < 1e6)) return false;
  const auto whole = static_cast<uint64_t>(a);
  const double scaled = (a - static_cast<double>(whole)) * 65536.0;  // both steps exact
  const auto sixteenths = static_cast<uint64_t>(scaled);
  if (static_cast<double>(sixteenths) != scaled) return false;
  // The whole part has at most six digits; the text is written at `out`
  // (which has room for kDoubleTextRoom bytes) and given up when too long.
  char* p = out;
  if (std::signbit(v)) *p++ = '-';
  char* whole_start = p;
  put_digits(whole, p, out + kDoubleTextRoom);
  int digits = static_cast<int>(p - whole_start);
  if (sixteenths != 0) {
    // sixteenths = odd * 2^t is odd / 2^(16 - t) = odd * 5^(16 - t) / 10^(16 - t):
    // exactly 16 - t decimal places, the last one odd, so never a 0.
    static constexpr uint64_t kFives[17] = {1,          5,           25,           125,          625,
                                            3125,       15625,       78125,        390625,       1953125,
                                            9765625,    48828125,    244140625,    1220703125,   6103515625,
                                            30517578125, 152587890625};
    const int twos = std::countr_zero(sixteenths);
    const int places = 16 - twos;
    digits += places;
    if (digits > 15) return false;
    const uint64_t fraction = (sixteenths >> twos) * kFives[places];
    *p++ = '.';
    // The fraction's digits, zero-padded to `places`, from the last one back.
    char* last = p + places;
    uint64_t rest = fraction;
    for (char* q = last; q != p;) {
      *--q = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    p = last;
  }
  out = p;
  return true;
}

}  // namespace

char* write_double(char* out, double v) {
  char* p = out;
  if (put_short_fixed(v, p)) return p;
  return std::to_chars(out, out + kDoubleTextRoom, v, std::chars_format::general).ptr;
}

void append_double(std::string& out, double v) {
  char buf[kDoubleTextRoom];
  out.append(buf, write_double(buf, v));
}

std::string format_double(double v) {
  std::string out;
  append_double(out, v);
  return out;
}

}  // namespace jet
