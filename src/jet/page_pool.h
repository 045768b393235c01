// Page buffers for a write that changes many pages: a buffer given back (when
// the last holder of its shared pointer lets go, on any thread) is handed out
// again, so that a write of thousands of pages does not allocate, fault in
// and free that many buffers. A buffer and its shared count are one block,
// so that taking one allocates nothing once the pool has idle blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace jet {

class PagePool {
 public:
  // Keeps at most `keep` idle buffers of `page_size` bytes.
  // The pool lasts while it is held or any buffer it gave is.
  static std::shared_ptr<PagePool> make(uint32_t page_size, size_t keep);
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // A buffer of page_size bytes, its content undefined.
  std::shared_ptr<uint8_t[]> take();
  uint32_t page_size() const { return size_; }
  // How many idle buffers are kept; a write that holds many pages at once
  // raises it while it runs. Lowering it frees the idle buffers beyond it.
  size_t keep();
  void set_keep(size_t keep);

 private:
  template <typename T>
  friend struct PoolAllocator;
  PagePool(uint32_t page_size, size_t keep) : size_(page_size), keep_(keep) {}
  ~PagePool();
  // Blocks of one size (a buffer with its count) are kept for reuse. Blocks
  // out are counted under the lock the pool takes anyway, rather than each
  // holding the pool's shared count, which every thread would touch.
  void* allocate(size_t bytes);
  void deallocate(void* block, size_t bytes) noexcept;
  // The last holder of the pool let go: it goes with its last block.
  void orphan() noexcept;

  uint32_t size_;
  size_t keep_;
  std::mutex mutex_;
  size_t block_bytes_ = 0;
  std::vector<void*> idle_;
  size_t out_ = 0;        // blocks handed out and not given back
  bool orphaned_ = false;
};

}  // namespace jet
