#include "kb/arena.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kb {

namespace {

// Large enough that a block is one mapping of its own, which the system
// takes back at once when it is freed.
constexpr std::size_t block_size = 256 * 1024;

}  // namespace

Arena::Arena(Arena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)) {}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
  }
  return *this;
}

void* Arena::allocate(std::size_t bytes, std::size_t align) {
  const std::size_t padding = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  if (next_ && static_cast<std::size_t>(end_ - next_) >= padding + bytes) {
    void* room = next_ + padding;
    next_ += padding + bytes;
    return room;
  }
  // A new block starts aligned for any object. A value larger than a
  // block gets a block of its own, and the current one goes on being filled.
  const std::size_t size = std::max(block_size, bytes);
  // Not value-initialised: the memory is written before it is read.
  blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));
  std::byte* block = blocks_.back().get();
  if (size == block_size) {
    next_ = block + bytes;
    end_ = block + size;
  }
  return block;
}

void Arena::release() {
  blocks_.clear();
  next_ = end_ = nullptr;
}

}  // namespace kb
