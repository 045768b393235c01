// An allocator for the nodes of a map that is filled and emptied again and
// again on one thread (a write's pages held until a batch spills): nodes
// given back are handed out again instead of going back to the heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace jet {

template <typename T>
class NodeRecycler {
 public:
  using value_type = T;
  NodeRecycler() : idle_(std::make_shared<Idle>()) {}
  template <typename U>
  NodeRecycler(const NodeRecycler<U>& other) noexcept : idle_(other.idle_) {}

  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (idle_->bytes == bytes && !idle_->blocks.empty()) {
      void* block = idle_->blocks.back();
      idle_->blocks.pop_back();
      return static_cast<T*>(block);
    }
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* block, size_t n) noexcept {
    size_t bytes = n * sizeof(T);
    if (idle_->bytes == 0) idle_->bytes = bytes;
    if (idle_->bytes == bytes && idle_->blocks.size() < idle_->blocks.capacity()) {
      idle_->blocks.push_back(block);
      return;
    }
    ::operator delete(block);
  }
  template <typename U>
  bool operator==(const NodeRecycler<U>& other) const noexcept {
    return idle_ == other.idle_;
  }

 private:
  template <typename U>
  friend class NodeRecycler;
  // Blocks of one size (the map's node), at most as many as were reserved.
  struct Idle {
    static constexpr size_t kKeep = 4096;
    Idle() { blocks.reserve(kKeep); }
    ~Idle() {
      for (void* block : blocks) ::operator delete(block);
    }
    size_t bytes = 0;
    std::vector<void*> blocks;
  };
  std::shared_ptr<Idle> idle_;
};

}  // namespace jet
