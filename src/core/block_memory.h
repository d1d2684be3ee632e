#pragma once

#include <cstddef>

namespace zq {

// Where large reused buffers get their memory. The platform layer can offer
// memory that is quicker to touch the first time than the heap's; the
// default is the heap.
class BlockMemory {
 public:
  virtual ~BlockMemory() = default;
  // A block of at least `size` bytes, or nullptr when there is no memory.
  virtual char* allocate(std::size_t size) = 0;
  // Gives back a block that allocate(size) returned.
  virtual void release(char* block, std::size_t size) = 0;

  static BlockMemory& heap();
};

}  // namespace zq
