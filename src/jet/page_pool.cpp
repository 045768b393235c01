#include "jet/page_pool.h"

namespace jet {

std::shared_ptr<PagePool> PagePool::make(uint32_t page_size, size_t keep) {
  return std::shared_ptr<PagePool>(new PagePool(page_size, keep));
}

PagePool::~PagePool() {
  for (uint8_t* buffer : idle_) delete[] buffer;
}

std::shared_ptr<uint8_t[]> PagePool::take() {
  uint8_t* buffer = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      buffer = idle_.back();
      idle_.pop_back();
    }
  }
  if (!buffer) buffer = new uint8_t[size_];
  // The deleter holds the pool, so a buffer may outlive the write that took it.
  try {
    return std::shared_ptr<uint8_t[]>(buffer, [pool = shared_from_this()](uint8_t* b) { pool->give_back(b); });
  } catch (...) {
    delete[] buffer;
    throw;
  }
}

void PagePool::give_back(uint8_t* buffer) noexcept {
  try {
    std::lock_guard lock(mutex_);
    if (idle_.size() < keep_) {
      idle_.push_back(buffer);
      return;
    }
  } catch (...) {
  }
  delete[] buffer;
}

}  // namespace jet
