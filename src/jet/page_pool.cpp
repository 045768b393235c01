/*
 * Recycles page buffers through an idle list guarded by one mutex. take() makes the standard
 * library draw each buffer's block from allocate(), and the buffer's last release returns it
 * through deallocate(). The pool deletes itself in whichever comes last, orphan() or the final
 * deallocate().
 */
#include "jet/page_pool.h"

#include <new>

namespace jet {

// Allocates a buffer's block through its pool, which outlives every block
// it handed out.
template <typename T>
struct PoolAllocator {
  using value_type = T;
  explicit PoolAllocator(PagePool* p) : pool(p) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}
  T* allocate(size_t n) { return static_cast<T*>(pool->allocate(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { pool->deallocate(block, n * sizeof(T)); }
  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const {
    return pool == other.pool;
  }
  PagePool* pool;
};

std::shared_ptr<PagePool> PagePool::make(uint32_t page_size, size_t keep) {
  return std::shared_ptr<PagePool>(new PagePool(page_size, keep), [](PagePool* pool) { pool->orphan(); });
}

void PagePool::orphan() noexcept {
  bool last;
  {
    std::lock_guard lock(mutex_);
    orphaned_ = true;
    // Decided under the lock, so only one thread sees the end; the delete waits until the lock is
    // released, because the mutex is a member.
    last = out_ == 0;
  }
  if (last) delete this;
}

PagePool::~PagePool() {
  for (void* block : idle_) ::operator delete(block);
}

std::shared_ptr<uint8_t[]> PagePool::take() {
  return std::allocate_shared_for_overwrite<uint8_t[]>(PoolAllocator<uint8_t>(this), size_);
}

size_t PagePool::keep() {
  std::lock_guard lock(mutex_);
  return keep_;
}

void PagePool::set_keep(size_t keep) {
  std::vector<void*> beyond;
  {
    std::lock_guard lock(mutex_);
    keep_ = keep;
    if (idle_.size() > keep_) {
      // With 5 idle blocks and keep 2, the last 3 move out here and are freed after unlocking.
      beyond.assign(idle_.begin() + static_cast<ptrdiff_t>(keep_), idle_.end());
      idle_.resize(keep_);
    }
  }
  for (void* block : beyond) ::operator delete(block);
}

void* PagePool::allocate(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    // The first request fixes the reusable size, which exceeds size_ because the count shares the
    // block.
    if (block_bytes_ == 0) block_bytes_ = bytes;
    if (bytes == block_bytes_ && !idle_.empty()) {
      void* block = idle_.back();
      idle_.pop_back();
      ++out_;
      return block;
    }
  }
  void* block = ::operator new(bytes);
  std::lock_guard lock(mutex_);
  // Counted only after operator new succeeds, so a throw leaves out_ correct.
  ++out_;
  return block;
}

void PagePool::deallocate(void* block, size_t bytes) noexcept {
  bool kept = false, last = false;
  {
    std::lock_guard lock(mutex_);
    --out_;
    last = orphaned_ && out_ == 0;
    if (!last && bytes == block_bytes_ && idle_.size() < keep_) {
      // Growing the list may throw; the block is then freed instead, as this function is noexcept.
      try {
        idle_.push_back(block);
        kept = true;
      } catch (...) {
      }
    }
  }
  if (!kept) ::operator delete(block);
  if (last) delete this;
}

}  // namespace jet
