/*
 * Works out the hex, decimal and date forms that tests hold readers to. GUID bytes are reordered
 * and then pass through the hex helper. Date text starts from the same rounded milliseconds that
 * numeric date checks use.
 */
#include "fixture_expect.h"

#include <cmath>
#include <ctime>

namespace jet_test {

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string guid_hex(const std::string& b) {
  std::string order;
  for (int i : {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15}) order.push_back(b.at(static_cast<size_t>(i)));
  return hex_of(order);
}

std::string decimal_of(int64_t unscaled, int scale) {
  // Negating as unsigned keeps the lowest int64_t defined, whose magnitude int64_t cannot hold.
  uint64_t mag = unscaled < 0 ? 0 - static_cast<uint64_t>(unscaled) : static_cast<uint64_t>(unscaled);
  std::string digits = std::to_string(mag);
  // Zeros are padded until a digit stands before the point: 5 at scale 4 becomes 00005, then
  // 0.0005.
  size_t s = static_cast<size_t>(scale);
  while (digits.size() <= s) digits.insert(digits.begin(), '0');
  std::string out = unscaled < 0 ? "-" : "";
  out.append(digits, 0, digits.size() - s);
  if (s > 0) {
    out.push_back('.');
    out.append(digits, digits.size() - s, s);
  }
  return out;
}

bool parse_scaled(const std::string& text, int scale, int64_t& out) {
  size_t i = 0;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int64_t v = 0;
  int decimals = -1;
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    any = true;
    // Surplus decimals fail even when zero: 1.50 at scale 1 is refused.
    if (decimals >= 0 && ++decimals > scale) return false;
  }
  // Missing decimals are filled in: -12.5 at scale 4 goes from 125 to 125000, then -125000.
  for (int k = decimals < 0 ? 0 : decimals; k < scale; ++k) v *= 10;
  out = negative ? -v : v;
  return any;
}

int64_t epoch_ms(double days) { return std::llround((days - 25569.0) * 86400000.0); }

std::string date_text(double days) {
  time_t seconds = static_cast<time_t>(std::floor(static_cast<double>(epoch_ms(days)) / 1000.0 + 0.5));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace jet_test
