// Memory for the blocks in which the store's sequences keep their facts.
// A large case fills tens of thousands of small blocks; they come from the
// same large pieces as a fact file's texts and lists (see arena.h), with
// huge pages once there are many, and a block given back is kept for the
// next one asked for, so emptying a group frees nothing one by one.
//
// One pool for the program's life, used by one thread.
#pragma once

#include <cstddef>
#include <memory>

namespace kb {

// The blocks the pool keeps: a deque's blocks of facts are at most this size.
constexpr std::size_t pooled_block_size = 512;

void* take_pooled_block();
void give_back_pooled_block(void* block) noexcept;

template <class T>
struct FactBlockAllocator {
  using value_type = T;

  FactBlockAllocator() noexcept = default;
  template <class U>
  FactBlockAllocator(const FactBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (pooled(count)) return static_cast<T*>(take_pooled_block());
    return std::allocator<T>{}.allocate(count);
  }
  void deallocate(T* room, std::size_t count) noexcept {
    if (pooled(count))
      give_back_pooled_block(room);
    else
      std::allocator<T>{}.deallocate(room, count);
  }

  friend bool operator==(const FactBlockAllocator&, const FactBlockAllocator&) noexcept { return true; }

 private:
  static bool pooled(std::size_t count) {
    return count <= pooled_block_size / sizeof(T) && alignof(T) <= alignof(std::max_align_t);
  }
};

}  // namespace kb
