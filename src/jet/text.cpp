#include "jet/text.h"

#include <cstring>

#include "jet/code_pages.h"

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

  void put(char32_t c) { put_utf8(c, p_); }
  void copy(const uint8_t* from, size_t n) {
    std::memcpy(p_, from, n);
    p_ += n;
  }

 private:
  std::string& out_;
  size_t start_;
  char* p_;
};

// UTF-16 units to UTF-8: at most three bytes a unit (a surrogate pair, two
// units, is four), and three for an odd last byte.
void write_utf16le(std::span<const uint8_t> bytes, Utf8Writer& w) {
  size_t n = bytes.size() / 2;
  const uint8_t* b = bytes.data();
  for (size_t i = 0; i < n; ++i) {
    char32_t u = static_cast<char32_t>(b[2 * i] | b[2 * i + 1] << 8);
    if (u < 0x80) {
      w.put(u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      char32_t low = static_cast<char32_t>(b[2 * i + 2] | b[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        w.put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    w.put(u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
  }
  if (bytes.size() % 2) w.put(0xFFFD);
}

size_t utf16_room(size_t bytes) { return bytes / 2 * 3 + 3; }

// One byte a character (Latin-1): runs of ASCII are copied whole.
void write_latin1(std::span<const uint8_t> bytes, Utf8Writer& w) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = i;
    while (run < bytes.size() && bytes[run] < 0x80) ++run;
    w.copy(bytes.data() + i, run - i);
    if (run < bytes.size()) w.put(bytes[run++]);
    i = run;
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
  write_utf16le(bytes, w);
}

void append_jet4_text(std::span<const uint8_t> bytes, std::string& out) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    append_utf16le(bytes, out);
    return;
  }
  // Compressed: every 00 byte switches between one byte a character and
  // UTF-16 units; each segment between two switches is decoded whole so that
  // surrogate pairs inside it combine. Two bytes a stored byte is room enough
  // for both kinds of segment (a switch byte pays for an odd segment's U+FFFD),
  // and three more for the last segment's.
  Utf8Writer w(out, bytes.size() * 2 + 3);
  bool compressed = true;
  size_t start = 2;
  for (size_t i = 2; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != 0x00) continue;
    auto segment = bytes.subspan(start, i - start);
    if (compressed) {
      write_latin1(segment, w);
    } else {
      write_utf16le(segment, w);
    }
    compressed = !compressed;
    start = i + 1;
  }
}

void append_code_page_text(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out) {
  if (append_windows_code_page(bytes, code_page == 0 ? 1252 : code_page, out)) return;
  for (uint8_t b : bytes) append_utf8(b, out);  // a code page ICU does not know: Latin-1
}

}  // namespace jet
