#include "core/block_memory.h"

#include <new>

namespace zq {
namespace {

class HeapMemory final : public BlockMemory {
 public:
  char* allocate(std::size_t size) override { return new (std::nothrow) char[size]; }
  void release(char* block, std::size_t) override { delete[] block; }
};

}  // namespace

BlockMemory& BlockMemory::heap() {
  static HeapMemory memory;
  return memory;
}

}  // namespace zq
