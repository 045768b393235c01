// Text built up in memory and handed to a stream in large pieces, so writing a
// value costs an append, not a stream call.
#pragma once

#include <ostream>
#include <string>

namespace jettool {

class OutputBuffer {
 public:
  explicit OutputBuffer(std::ostream& out) : out_(out) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { flush(); }

  std::string& text() { return buffer_; }
  // Writes out what has built up once it passes a threshold.
  void maybe_flush() {
    if (buffer_.size() >= kThreshold) flush();
  }
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr size_t kThreshold = 1 << 16;
  std::ostream& out_;
  std::string buffer_;
};

}  // namespace jettool
