// Memory for the facts a fact file fills a group with: handed out from a few
// large blocks and given back all at once when the group is emptied, so a
// pass over a case with hundreds of thousands of facts neither allocates
// nor frees them one at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kb {

class Arena {
 public:
  Arena() = default;
  // A copied store holds copies of its facts that own their memory, so a
  // copy starts with an empty arena (and an assignment keeps its own).
  Arena(const Arena&) : Arena() {}
  Arena& operator=(const Arena&) { return *this; }
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  ~Arena() = default;

  // Room for bytes at a multiple of align (a power of two, at most that of
  // max_align_t). Fails only by bad_alloc.
  void* allocate(std::size_t bytes, std::size_t align);
  // Gives every block back. Nothing handed out before may be used after.
  void release();

  std::size_t blocks() const { return blocks_.size(); }
  // Whether the byte at p lies in one of the blocks (for the store's
  // checks in debug builds: a walk of every block).
  bool holds(const void* p) const;

 private:
  struct Free {
    void operator()(std::byte* block) const;
  };
  std::vector<std::unique_ptr<std::byte, Free>> blocks_;
  std::vector<std::size_t> sizes_;  // of each block
  std::size_t held_ = 0;            // bytes in blocks
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
};

}  // namespace kb
