#include "kb/fact_blocks.h"

#include <new>

#include "kb/arena.h"

namespace kb {

namespace {

class BlockPool {
 public:
  void* take() {
    if (!free_) return arena_.allocate(pooled_block_size, alignof(std::max_align_t));
    FreeBlock* block = free_;
    free_ = block->next;
    return block;
  }
  void give_back(void* room) noexcept { free_ = new (room) FreeBlock{free_}; }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  Arena arena_;
  FreeBlock* free_ = nullptr;
};

// Never destroyed: a store may be emptied by anything, up to the program's
// last instruction.
BlockPool& pool() {
  static BlockPool& blocks = *new BlockPool;
  return blocks;
}

}  // namespace

void* take_pooled_block() { return pool().take(); }

void give_back_pooled_block(void* block) noexcept { pool().give_back(block); }

}  // namespace kb
