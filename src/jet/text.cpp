#include "jet/text.h"

#include <bit>
#include <cstring>

#include "jet/code_pages.h"
#include "jet/word_bytes.h"

namespace jet {

namespace {

// Marks (with its top bit) each byte of `x` that is 00 or above 7F. The
// lowest mark is always right: a wrong one can only follow a 00 byte.
inline uint64_t not_plain_ascii(uint64_t x) { return (x | word::bytes_below(x, 1)) & word::kHighs; }

// Writes one code point as UTF-8 at `p` (room for four bytes) and moves past it.
inline void put_utf8(char32_t c, char*& p) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Text is written straight into `out`: room for the longest encoding is made
// once, filled, and the string cut back to what was written.
class Utf8Writer {
 public:
  Utf8Writer(std::string& out, size_t most) : out_(out), start_(out.size()) {
    out_.resize(start_ + most);
    p_ = out_.data() + start_;
  }
  ~Utf8Writer() { out_.resize(static_cast<size_t>(p_ - out_.data())); }
  Utf8Writer(const Utf8Writer&) = delete;
  Utf8Writer& operator=(const Utf8Writer&) = delete;

  char* at() const { return p_; }
  void set(char* p) { p_ = p; }

 private:
  std::string& out_;
  size_t start_;
  char* p_;
};

// UTF-16 units from `b` to `end` (an odd last byte included) as UTF-8 at `p`,
// returning the end of what was written:
// at most three bytes a unit (a surrogate pair, two units, is four), and three
// for an odd last byte. Four ASCII units at a time are written as one word
// whenever the next four units are all below 0x80.
char* write_utf16le(const uint8_t* b, const uint8_t* end, char* p) {
  constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80u;
  while (end - b >= 2) {
    while (end - b >= 8) {
      uint64_t x = word::load(b);
      if (x & kNotAscii) break;
      p[0] = static_cast<char>(x);
      p[1] = static_cast<char>(x >> 16);
      p[2] = static_cast<char>(x >> 32);
      p[3] = static_cast<char>(x >> 48);
      p += 4;
      b += 8;
    }
    if (end - b < 2) break;
    char32_t u = static_cast<char32_t>(b[0] | b[1] << 8);
    b += 2;
    if (u >= 0xD800 && u <= 0xDFFF) {
      char32_t low = end - b >= 2 ? static_cast<char32_t>(b[0] | b[1] << 8) : 0;
      if (u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        put_utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), p);
        b += 2;
      } else {
        put_utf8(0xFFFD, p);
      }
      continue;
    }
    put_utf8(u, p);
  }
  if (b != end) put_utf8(0xFFFD, p);
  return p;
}

size_t utf16_room(size_t bytes) { return bytes / 2 * 3 + 3; }

// Compressed Jet 4 text from `b` to `end`, as UTF-8 at `p`: every 00 byte
// switches between one byte a character (Latin-1) and UTF-16 units. Each
// stretch between two switches is read as the units it holds, so a surrogate
// pair combines only within one stretch and a stretch of odd length ends in
// U+FFFD. Eight bytes are copied at once while none of them is a switch byte
// or above 7F; the copy is made before the test, as eight stored bytes are
// left and so is room for eight.
char* write_compressed(const uint8_t* b, const uint8_t* end, char* p) {
  for (;;) {
    for (;;) {
      uint8_t c;
      if (end - b >= 8) {
        const uint64_t x = word::load(b);
        const uint64_t marks = not_plain_ascii(x);
        std::memcpy(p, &x, 8);
        if (marks == 0) {
          p += 8;
          b += 8;
          continue;
        }
        const int plain = std::countr_zero(marks);  // 8 times the plain bytes, plus 7
        c = static_cast<uint8_t>(x >> (plain & ~7));
        p += plain / 8;
        b += plain / 8 + 1;
      } else if (b == end) {
        return p;
      } else {
        c = *b++;
      }
      if (c == 0x00) break;
      put_utf8(c, p);
    }
    for (;;) {
      if (end - b < 2) {
        if (b != end && *b != 0x00) put_utf8(0xFFFD, p);  // an odd last byte
        return p;
      }
      if (b[0] == 0x00) {
        ++b;
        break;
      }
      if (b[1] == 0x00) {  // the stretch has an odd length
        put_utf8(0xFFFD, p);
        b += 2;
        break;
      }
      const char32_t u = static_cast<char32_t>(b[0] | b[1] << 8);
      b += 2;
      if (u < 0xD800 || u > 0xDFFF) {
        put_utf8(u, p);
        continue;
      }
      const char32_t low = end - b >= 2 && b[0] != 0x00 ? static_cast<char32_t>(b[0] | b[1] << 8) : 0;
      if (u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        put_utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), p);
        b += 2;
      } else {
        put_utf8(0xFFFD, p);
      }
    }
  }
}

}  // namespace

void append_utf8(char32_t c, std::string& out) {
  char buf[4];
  char* p = buf;
  put_utf8(c, p);
  out.append(buf, p);
}

void append_utf16le(std::span<const uint8_t> bytes, std::string& out) {
  Utf8Writer w(out, utf16_room(bytes.size()));
  w.set(write_utf16le(bytes.data(), bytes.data() + bytes.size(), w.at()));
}

void append_jet4_text(std::span<const uint8_t> bytes, std::string& out) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    append_utf16le(bytes, out);
    return;
  }
  // Two bytes a stored byte is room enough for both kinds of segment (a
  // switch byte pays for an odd segment's U+FFFD), and three more for the last
  // segment's; the eight-byte copies never pass it, as they only run while
  // eight stored bytes are left.
  Utf8Writer w(out, bytes.size() * 2 + 3);
  w.set(write_compressed(bytes.data() + 2, bytes.data() + bytes.size(), w.at()));
}

void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  if (append_windows_code_page(bytes, code_page == 0 ? 1252 : code_page, out)) return;
  for (uint8_t b : bytes) append_utf8(b, out);  // a code page ICU does not know: Latin-1
}

}  // namespace jet
