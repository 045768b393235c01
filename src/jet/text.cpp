#include "jet/text.h"

#include <bit>
#include <cstring>

#include "jet/code_pages.h"
#include "jet/word_bytes.h"

namespace jet {

namespace {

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

// Writes a code point below 0x10000 as UTF-8 at `p` and returns its end.
// Four bytes are stored whatever the length (room for four is needed), so
// that the length is picked without a branch: text that mixes two- and
// three-byte characters would mispredict one.
inline char* put_bmp(uint32_t c, char* p) {
  const uint32_t two = 0x80C0u | (c >> 6) | ((c & 0x3Fu) << 8);
  const uint32_t three = 0x8080E0u | (c >> 12) | (((c >> 6) & 0x3Fu) << 8) | ((c & 0x3Fu) << 16);
  uint32_t w = c < 0x800 ? two : three;
  w = c < 0x80 ? c : w;
  std::memcpy(p, &w, 4);
  return p + 1 + (c >= 0x80) + (c >= 0x800);
}

// A byte of Latin-1 as UTF-8 (one or two bytes), two bytes stored.
inline char* put_latin1(uint8_t c, char* p) {
  const uint32_t two = 0x80C0u | (c >> 6) | ((c & 0x3Fu) << 8);
  const uint32_t w = c < 0x80 ? c : two;
  std::memcpy(p, &w, 2);
  return p + 1 + (c >> 7);
}

// True for the ASCII characters the backslash form escapes, and for the
// other control characters, which are tested with them and then pass as
// they are.
inline bool escape_candidate(uint32_t c) { return c < 0x20 || c == '\\'; }

inline char* put_escaped(uint8_t c, char* p) {
  char second;
  switch (c) {
    case '\\': second = '\\'; break;
    case '\t': second = 't'; break;
    case '\n': second = 'n'; break;
    case '\r': second = 'r'; break;
    default: *p = static_cast<char>(c); return p + 1;
  }
  p[0] = '\\';
  p[1] = second;
  return p + 2;
}

// A UTF-16 unit that is not a surrogate, escaped when asked.
template <bool kEscape>
inline char* put_unit(uint32_t u, char* p) {
  if (kEscape && escape_candidate(u)) return put_escaped(static_cast<uint8_t>(u), p);
  return put_bmp(u, p);
}

// UTF-16 units from `b` to `end` (an odd last byte included) as UTF-8 at `p`,
// returning the end of what was written:
// at most three bytes a unit (a surrogate pair, two units, is four), and three
// for an odd last byte; four more bytes may be stored past the end. Units go
// four at a time while none of the four is a surrogate (nor, when escaping, a
// control character or a backslash): four ASCII ones as one word, others each
// with its length picked without a branch, so that text mixing ASCII and
// other letters costs no mispredicted branch a letter.
template <bool kEscape>
[[gnu::noinline]] char* write_utf16le(const uint8_t* b, const uint8_t* end, char* p) {
  constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80u;
  constexpr uint64_t kLanes = 0x0001000100010001u;
  constexpr uint64_t kLaneHighs = 0x8000800080008000u;
  while (end - b >= 2) {
    while (end - b >= 8) {
      const uint64_t x = word::load(b);
      // Marks units below 0x20 or equal to a backslash, and apart from
      // ASCII ones those of 0xD800-0xDFFF, as the byte tests do (none is
      // missed).
      uint64_t special = 0;
      if (kEscape) {
        const uint64_t backslash = x ^ (kLanes * '\\');
        special = ((x - kLanes * 0x20) & ~x) | ((backslash - kLanes) & ~backslash);
      }
      if (!(x & kNotAscii)) {
        if (special & kLaneHighs) break;
        const uint32_t w = static_cast<uint32_t>((x & 0xFF) | ((x >> 8) & 0xFF00) | ((x >> 16) & 0xFF0000) |
                                                 ((x >> 24) & 0xFF000000));
        std::memcpy(p, &w, 4);
        p += 4;
        b += 8;
        continue;
      }
      const uint64_t surrogate = (x & (kLanes * 0xF800)) ^ (kLanes * 0xD800);
      if ((special | ((surrogate - kLanes) & ~surrogate)) & kLaneHighs) break;
      p = put_bmp(static_cast<uint32_t>(x & 0xFFFF), p);
      p = put_bmp(static_cast<uint32_t>((x >> 16) & 0xFFFF), p);
      p = put_bmp(static_cast<uint32_t>((x >> 32) & 0xFFFF), p);
      p = put_bmp(static_cast<uint32_t>(x >> 48), p);
      b += 8;
    }
    if (end - b < 2) break;
    const uint32_t u = static_cast<uint32_t>(b[0] | b[1] << 8);
    b += 2;
    if (u >= 0xD800 && u <= 0xDFFF) {
      const uint32_t low = end - b >= 2 ? static_cast<uint32_t>(b[0] | b[1] << 8) : 0;
      if (u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        put_utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), p);
        b += 2;
      } else {
        p = put_bmp(0xFFFD, p);
      }
      continue;
    }
    p = put_unit<kEscape>(u, p);
  }
  if (b != end) p = put_bmp(0xFFFD, p);
  return p;
}

// Compressed Jet 4 text from `b` to `end`, as UTF-8 at `p`: every 00 byte
// switches between one byte a character (Latin-1) and UTF-16 units. Each
// stretch between two switches is read as the units it holds, so a surrogate
// pair combines only within one stretch and a stretch of odd length ends in
// U+FFFD. One-byte stretches go eight bytes at a time: copied as they are
// when none is a switch byte or above 7F (nor, when escaping, a control
// character or a backslash), else each widened to UTF-8 without a branch up
// to the first byte that stops the run. Stores run up to eight bytes ahead of
// what is kept; the room (two bytes a stored byte, and three) covers them, as
// they happen only while eight stored bytes are left.
template <bool kEscape>
[[gnu::noinline]] char* write_compressed(const uint8_t* b, const uint8_t* end, char* p) {
  for (;;) {
    for (;;) {
      uint8_t c;
      if (end - b >= 8) {
        const uint64_t x = word::load(b);
        const uint64_t stops =
            kEscape ? word::bytes_below(x, 0x20) | word::bytes_equal(x, '\\') : word::bytes_below(x, 1);
        const uint64_t highs = x & word::kHighs;
        if ((stops | highs) == 0) {
          std::memcpy(p, &x, 8);
          p += 8;
          b += 8;
          continue;
        }
        if (stops == 0) {  // the tests miss no stop: all eight are characters
          for (int k = 0; k < 8; ++k) p = put_latin1(b[k], p);
          b += 8;
          continue;
        }
        // The lowest stop is a real one; the bytes before it are characters.
        const int plain = std::countr_zero(stops) / 8;
        if ((highs & ((uint64_t{1} << (8 * plain)) - 1)) == 0) {
          std::memcpy(p, &x, 8);
          p += plain;
        } else {
          for (int k = 0; k < plain; ++k) p = put_latin1(b[k], p);
        }
        b += plain;
        c = *b++;
      } else if (b == end) {
        return p;
      } else {
        c = *b++;
      }
      if (c == 0x00) break;
      p = kEscape && escape_candidate(c) ? put_escaped(c, p) : put_latin1(c, p);
    }
    for (;;) {
      if (end - b < 2) {
        if (b != end && *b != 0x00) p = put_bmp(0xFFFD, p);  // an odd last byte
        return p;
      }
      if (b[0] == 0x00) {
        ++b;
        break;
      }
      if (b[1] == 0x00) {  // the stretch has an odd length
        p = put_bmp(0xFFFD, p);
        b += 2;
        break;
      }
      const uint32_t u = static_cast<uint32_t>(b[0] | b[1] << 8);
      b += 2;
      if (u < 0xD800 || u > 0xDFFF) {
        p = put_unit<kEscape>(u, p);
        continue;
      }
      const uint32_t low = end - b >= 2 && b[0] != 0x00 ? static_cast<uint32_t>(b[0] | b[1] << 8) : 0;
      if (u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        put_utf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), p);
        b += 2;
      } else {
        p = put_bmp(0xFFFD, p);
      }
    }
  }
}

template <bool kEscape>
char* write_jet4(std::span<const uint8_t> bytes, char* out) {
  const uint8_t* b = bytes.data();
  const uint8_t* end = b + bytes.size();
  if (bytes.size() < 2 || b[0] != 0xFF || b[1] != 0xFE) return write_utf16le<kEscape>(b, end, out);
  return write_compressed<kEscape>(b + 2, end, out);
}

}  // namespace

void append_utf8(char32_t c, std::string& out) {
  char buf[4];
  char* p = buf;
  put_utf8(c, p);
  out.append(buf, p);
}

void append_utf16le(std::span<const uint8_t> bytes, std::string& out) {
  Utf8Writer w(out, jet4_text_room(bytes.size()));
  w.set(write_utf16le<false>(bytes.data(), bytes.data() + bytes.size(), w.at()));
}

char* write_jet4_text(std::span<const uint8_t> bytes, char* out, TextEscape escape) {
  return escape == TextEscape::kBackslash ? write_jet4<true>(bytes, out) : write_jet4<false>(bytes, out);
}

void append_jet4_text(std::span<const uint8_t> bytes, std::string& out) {
  Utf8Writer w(out, jet4_text_room(bytes.size()));
  w.set(write_jet4<false>(bytes, w.at()));
}

void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  if (append_windows_code_page(bytes, code_page == 0 ? 1252 : code_page, out)) return;
  for (uint8_t b : bytes) append_utf8(b, out);  // a code page ICU does not know: Latin-1
}

}  // namespace jet
