// Bounds-checked little-endian reads from a page or a buffer built from pages.
// Any read past the end is error 3049 naming the page the bytes came from.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "jet/error.h"

namespace jet {

class Bytes {
 public:
  Bytes(std::span<const uint8_t> data, uint32_t page) : data_(data), page_(page) {}

  size_t size() const { return data_.size(); }
  uint32_t page() const { return page_; }
  const uint8_t* data() const { return data_.data(); }

  void need(size_t offset, size_t length, const char* what) const {
    if (offset > data_.size() || length > data_.size() - offset) damaged(page_, what);
  }
  uint8_t u8(size_t offset, const char* what = "field past the end") const {
    need(offset, 1, what);
    return data_[offset];
  }
  uint16_t u16(size_t offset, const char* what = "field past the end") const {
    need(offset, 2, what);
    return static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
  }
  uint32_t u32(size_t offset, const char* what = "field past the end") const {
    need(offset, 4, what);
    uint32_t v;
    std::memcpy(&v, data_.data() + offset, 4);
    return v;  // little-endian hosts only (checked at build time in format.cpp)
  }
  std::span<const uint8_t> slice(size_t offset, size_t length, const char* what) const {
    need(offset, length, what);
    return data_.subspan(offset, length);
  }

 private:
  std::span<const uint8_t> data_;
  uint32_t page_;
};

inline uint32_t load_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace jet
