#include "kb/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace kb {

namespace {

// Large enough that a block is one mapping of its own, which the system
// takes back at once when it is freed.
constexpr std::size_t block_size = 256 * 1024;
// Once an arena holds a mebibyte (a generated case of many thousands of
// facts; a written one stays far below), its blocks are 2 MiB and aligned
// to it, and the system is asked to back them with huge pages: one page
// fault for each instead of 512.
constexpr std::size_t large_after = 1024 * 1024;
constexpr std::size_t large_block_size = 2 * 1024 * 1024;

std::byte* new_block(std::size_t size, std::size_t alignment) {
  void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (!block) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (alignment == large_block_size) ::madvise(block, size, MADV_HUGEPAGE);  // only a hint
#endif
  return static_cast<std::byte*>(block);
}

}  // namespace

void Arena::Free::operator()(std::byte* block) const { std::free(block); }

Arena::Arena(Arena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      sizes_(std::move(other.sizes_)),
      held_(std::exchange(other.held_, 0)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)) {}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    sizes_ = std::move(other.sizes_);
    held_ = std::exchange(other.held_, 0);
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
  const bool large = held_ >= large_after;
  const std::size_t standard = large ? large_block_size : block_size;
  const std::size_t size = std::max(standard, bytes);
  // Not initialised: the memory is written before it is read.
  std::unique_ptr<std::byte, Free> fresh(new_block(size, large ? large_block_size : alignof(std::max_align_t)));
  sizes_.reserve(blocks_.size() + 1);
  blocks_.push_back(std::move(fresh));
  sizes_.push_back(size);
  held_ += size;
  std::byte* block = blocks_.back().get();
  if (size == standard) {
    next_ = block + bytes;
    end_ = block + size;
  }
  return block;
}

bool Arena::holds(const void* p) const {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const auto start = reinterpret_cast<std::uintptr_t>(blocks_[i].get());
    if (at >= start && at < start + sizes_[i]) return true;
  }
  return false;
}

void Arena::release() {
  blocks_.clear();
  sizes_.clear();
  held_ = 0;
  next_ = end_ = nullptr;
}

}  // namespace kb
