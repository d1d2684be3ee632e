/*
 * Supplies the heap fallback for block memory and holds the process-wide choice of memory for text
 * buffers.
 */
#include "core/block_memory.h"

#include <cstring>
#include <new>

namespace zq {
namespace {

class HeapMemory final : public BlockMemory {
 public:
  char* allocate(std::size_t size) override { return new (std::nothrow) char[size]; }
  void release(char* block, std::size_t) override { delete[] block; }
};

}  // namespace

char* BlockMemory::grow(char* block, std::size_t size, std::size_t used, std::size_t larger) {
  // The old block is released only after the new one exists and is filled, so a failed allocation
  // leaves the caller's data usable.
  char* const fresh = allocate(larger);
  if (fresh == nullptr) return nullptr;
  if (used != 0) std::memcpy(fresh, block, used);
  release(block, size);
  return fresh;
}

BlockMemory& BlockMemory::heap() {
  // Never destroyed: buffers in static storage give their blocks back while
  // the process exits.
  static HeapMemory* const memory = new HeapMemory;
  return *memory;
}

namespace {
// Null before any dynamic initialization runs, so forText already answers with the heap in static
// constructors.
BlockMemory* textMemory = nullptr;
}  // namespace

BlockMemory& BlockMemory::forText() { return textMemory ? *textMemory : heap(); }

void BlockMemory::useForText(BlockMemory& memory) { textMemory = &memory; }

}  // namespace zq
