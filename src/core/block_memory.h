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
  // Turns a block of `size` bytes, whose first `used` bytes are written,
  // into one of at least `larger` bytes with the same first bytes, and gives
  // the old block back. The result may lie elsewhere; nullptr (the old block
  // untouched) when there is no memory. By default a new block and a copy;
  // memory that can move or extend its pages in place does without the copy.
  virtual char* grow(char* block, std::size_t size, std::size_t used, std::size_t larger);

  static BlockMemory& heap();

  // The memory that text buffers take their blocks from: the heap, unless
  // the process's start chose quicker memory for large blocks.
  static BlockMemory& forText();
  // Chooses it: once, first thing in the process, before any text buffer
  // exists (a buffer keeps the memory it was made with).
  static void useForText(BlockMemory& memory);
};

}  // namespace zq
