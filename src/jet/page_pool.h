// Page buffers for a write that changes many pages: a buffer given back (when
// the last holder of its shared pointer lets go, on any thread) is handed out
// again, so that a write of thousands of pages does not allocate, fault in
// and free that many buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace jet {

class PagePool : public std::enable_shared_from_this<PagePool> {
 public:
  // Keeps at most `keep` idle buffers of `page_size` bytes.
  static std::shared_ptr<PagePool> make(uint32_t page_size, size_t keep);
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // A buffer of page_size bytes, its content undefined.
  std::shared_ptr<uint8_t[]> take();

 private:
  PagePool(uint32_t page_size, size_t keep) : size_(page_size), keep_(keep) {}
  void give_back(uint8_t* buffer) noexcept;

  uint32_t size_;
  size_t keep_;
  std::mutex mutex_;
  std::vector<uint8_t*> idle_;
};

}  // namespace jet
